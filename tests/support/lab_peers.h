#pragma once
// The lab of network namespaces (tests/lab/lab.sh) as a program in its agent namespace sees it, for the
// lab tests and the sweep benchmark of both platforms.
#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "core/blocking_pool.h"
#include "core/ipv4.h"
#include "discovery/sources.h"

namespace qf::test {

inline const std::string kLabNet = "10.77.0.";
inline const std::string kLabAgentIP = kLabNet + "10";
// The lab's address ending in `host`.
constexpr Ipv4 labHost(std::uint8_t host) {
  return Ipv4(10, 77, 0, host);
}

// True only where this computer holds the lab agent's address. Lab programs refuse to run anywhere
// else, so that none of them ever sends a packet from the machine's own namespace.
bool insideLabAgent();

// Refuses (exit 1, one FAIL line naming `howToRun`) outside the lab's agent namespace, where the lab
// is missing; runs the test program's tests inside it.
int runLabTests(int argc, char** argv, const char* howToRun);

// The neighbour table after a sweep: every lab peer, .60 too (it drops echoes but answers ARP), and
// none of the silent addresses.
ArpMap labPeerTable();

// Whether one address answered an echo request.
using LabPing = std::function<boost::asio::awaitable<bool>(Ipv4 ip)>;
// Pings every host of the lab's /24, 64 at a time, as a scan's sweep does; the last numbers of the
// hosts that answered.
std::set<std::string> sweepLab(const LabPing& answers);

// The system's scan sources over a blocking pool of `threads`, for the lab tests of each platform.
class LabSourcesTest : public ::testing::Test {
 protected:
  explicit LabSourcesTest(std::size_t threads);
  ~LabSourcesTest() override;
  // Sweeps the lab's /24 with the sources' ping; the hosts that answered.
  std::set<std::string> sweep();

  BlockingPool blocking;
  std::shared_ptr<ScanSources> sources;
};

}  // namespace qf::test
