// The real network sources against the lab's real peers. Runs only inside the lab's agent namespace
// (tests/lab/lab.sh exec agent ...): it refuses to start anywhere else, so it never sends a packet
// from the machine's own namespace.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "discovery/services.h"
#include "discovery/system_sources.h"
#include "platform/ping.h"
#include "support/run_await.h"

namespace qf {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::runAwait;

const std::string kNet = "10.77.0.";
const std::string kAgentIP = kNet + "10";

bool insideLabAgent() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (auto* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    found = found || text == kAgentIP;
  }
  freeifaddrs(list);
  return found;
}

class LabSources : public ::testing::Test {
 protected:
  asio::thread_pool blocking{24};
  std::shared_ptr<ScanSources> sources = makeSystemSources(blocking);
  ~LabSources() override { blocking.join(); }

  // Pings every host of the lab's /24, 64 at a time, as a scan's sweep does.
  void sweep() {
    asio::io_context io;
    std::atomic<int> next{1};
    for (int w = 0; w < 64; ++w)
      asio::co_spawn(
          io,
          [&]() -> asio::awaitable<void> {
            for (int h; (h = next++) <= 254;) co_await sources->pingOnce(nullptr, kNet + std::to_string(h));
          },
          asio::detached);
    std::thread helper([&io] { io.run(); });
    io.run();
    helper.join();
  }
};

TEST_F(LabSources, BothPingMethodsTellLiveFromSilentHosts) {
  for (auto method : {platform::PingMethod::EchoSocket, platform::PingMethod::SystemCommand}) {
    SCOPED_TRACE(method == platform::PingMethod::EchoSocket ? "echo socket" : "system command");
    for (auto live : {"1", "20", "50"})
      EXPECT_TRUE(runAwait(platform::pingOnce(method, nullptr, kNet + live)).ok());
    for (auto silent : {"60", "99"})
      EXPECT_FALSE(runAwait(platform::pingOnce(method, nullptr, kNet + silent)).ok());
  }
  EXPECT_EQ(platform::choosePingMethod(), platform::PingMethod::EchoSocket);  // the lab grants ICMP sockets
}

TEST_F(LabSources, ArpTableAfterASweepHoldsExactlyTheLabPeers) {
  std::system("ip neigh flush dev lan0");
  sweep();
  ArpMap want = {{kNet + "1", "98:9B:CB:4C:00:01"},  {kNet + "20", "00:11:32:4C:00:14"},
                 {kNet + "30", "00:1B:A9:4C:00:1E"}, {kNet + "40", "44:47:CC:4C:00:28"},
                 {kNet + "50", "24:6F:28:4C:00:32"}, {kNet + "60", "DC:A6:32:4C:00:3C"}};
  // The 248 silent addresses were pinged too: still resolving or failed, they must not appear.
  EXPECT_EQ(runAwait(sources->arpTable()), want);
}

TEST_F(LabSources, SsdpGathersBothRespondersUntilTheDeadline) {
  auto start = std::chrono::steady_clock::now();
  auto found = runAwait(sources->discoverSSDP(1300ms));
  auto took = std::chrono::steady_clock::now() - start;
  std::set<std::string> hosts;
  for (const auto& [ip, text] : found) hosts.insert(ip);
  EXPECT_EQ(hosts, (std::set<std::string>{kNet + "1", kNet + "20"}));
  EXPECT_NE(found[kNet + "1"].find("MiniUPnPd/"), std::string::npos) << found[kNet + "1"];
  EXPECT_TRUE(found[kNet + "1"].ends_with(" http://10.77.0.1:49000/rootDesc.xml")) << found[kNet + "1"];
  EXPECT_NE(found[kNet + "20"].find("MiniDLNA/"), std::string::npos) << found[kNet + "20"];
  EXPECT_TRUE(found[kNet + "20"].ends_with(" http://10.77.0.20:8200/rootDesc.xml")) << found[kNet + "20"];
  EXPECT_GE(took, 1300ms);  // answers come within 200 ms; listening goes on to the one deadline
  EXPECT_LT(took, 10s);
}

TEST_F(LabSources, ReverseDnsThroughTheSystemResolver) {
  struct Case {
    std::string host;
    std::set<std::string> names;  // empty: the lookup fails
  } cases[] = {
      {"1", {"gateway.lab.home"}},
      {"20", {"diskstation.lab.home", "nas.lab.home"}},  // two PTR records: either may come first
      {"30", {"brn001ba94c001e.lab.home"}},
      {"40", {"ipcam-frontdoor"}},
      {"50", {}},
      {"60", {"pi-quiet.lab.home"}},
  };
  for (const auto& c : cases) {
    auto names = runAwait(sources->reverseLookup(kNet + c.host));
    if (c.names.empty()) {
      EXPECT_FALSE(names.ok()) << c.host;
      continue;
    }
    ASSERT_TRUE(names.ok()) << c.host << ": " << names.error().text;
    ASSERT_FALSE(names->empty());
    EXPECT_TRUE(c.names.count(names->front())) << c.host << " gave " << names->front();
  }
}

TEST_F(LabSources, ServicesOfEveryLabHost) {
  using L = std::vector<std::string>;
  struct Case {
    std::string host;
    L want;
  } cases[] = {
      {"1", {"DNS:53", "HTTP:80", "HTTPS:443"}},
      {"10", {}},
      {"20", {"HTTP-alt:8080", "HTTP:80", "HTTPS:443", "NetBIOS:139", "SMB:445", "SSH:22"}},
      {"30", {"HTTP:80", "HTTPS:443", "IPP:631", "Impression:9100"}},
      {"40", {"HTTP:80", "RTSP:554"}},  // 443 and 8443 drop the SYN: they time out
      {"50", {"MQTT:1883"}},
      {"60", {"SSH:22"}},
      {"99", {}},  // nobody there: every probe times out
  };
  for (const auto& c : cases)
    EXPECT_EQ(runAwait(sources->scanServices(nullptr, kNet + c.host)), c.want) << c.host;
}

TEST_F(LabSources, LocalNetworksNameTheLabInterface) {
  auto nets = sources->localNetworks();
  ASSERT_EQ(nets.size(), 1u);
  EXPECT_EQ(nets[0].Name, "lan0");
  EXPECT_EQ(nets[0].IP, kAgentIP);
  EXPECT_EQ(nets[0].CIDR, kAgentIP + "/24");
  EXPECT_EQ(nets[0].ScanCIDR, kNet + "0/24");
}

}  // namespace
}  // namespace qf

int main(int argc, char** argv) {
  if (!qf::insideLabAgent()) {
    // Only ever started inside the lab: anywhere else the lab is missing, which is a failure.
    std::puts("FAIL: not inside the lab's agent namespace (run through tests/lab/lab.sh exec agent)");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
