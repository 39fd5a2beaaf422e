#include "support/lab_peers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <mutex>
#include <thread>

#include "discovery/local_networks.h"
#include "discovery/system_sources.h"

namespace qf::test {

namespace asio = boost::asio;

bool insideLabAgent() {
  for (const auto& n : systemLocalNetworks())
    if (n.IP == labHost(10)) return true;
  return false;
}

int runLabTests(int argc, char** argv, const char* howToRun) {
  if (!insideLabAgent()) {
    // Only ever started inside the lab: anywhere else the lab is missing, which is a failure.
    std::printf("FAIL: not inside the lab's agent namespace (run through %s)\n", howToRun);
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

ArpMap labPeerTable() {
  return {{labHost(1), "98:9B:CB:4C:00:01"},  {labHost(20), "00:11:32:4C:00:14"},
          {labHost(30), "00:1B:A9:4C:00:1E"}, {labHost(40), "44:47:CC:4C:00:28"},
          {labHost(50), "24:6F:28:4C:00:32"}, {labHost(60), "DC:A6:32:4C:00:3C"}};
}

std::set<std::string> sweepLab(const LabPing& answers) {
  asio::io_context io;
  std::atomic<int> next{1};
  std::mutex mu;
  std::set<std::string> answered;
  for (int w = 0; w < 64; ++w)
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          for (int h; (h = next++) <= 254;) {
            // Awaited before the if, not in its condition: GCC 12 work-around (core/coroutines.h).
            const bool heard = co_await answers(labHost(std::uint8_t(h)));
            if (heard) {
              std::lock_guard lock(mu);
              answered.insert(std::to_string(h));
            }
          }
        },
        asio::detached);
  std::thread helper([&io] { io.run(); });
  io.run();
  helper.join();
  return answered;
}

LabSourcesTest::LabSourcesTest(std::size_t threads)
    : blocking(threads), sources(makeSystemSources(blocking)) {}

LabSourcesTest::~LabSourcesTest() {
  blocking.join();
}

std::set<std::string> LabSourcesTest::sweep() {
  return sweepLab(
      [this](Ipv4 ip) -> asio::awaitable<bool> { co_return (co_await sources->pingOnce(nullptr, ip)).ok(); });
}

}  // namespace qf::test
