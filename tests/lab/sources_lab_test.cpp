// The real network sources against the lab's real peers. Runs only inside the lab's agent namespace
// (tests/lab/lab.sh exec agent ...): it refuses to start anywhere else, so it never sends a packet
// from the machine's own namespace.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "discovery/services.h"
#include "platform/ping.h"
#include "support/lab_peers.h"
#include "support/run_await.h"

namespace qf {
namespace {

using namespace std::chrono_literals;
using test::runAwait;

const std::string& kNet = test::kLabNet;
const std::string& kAgentIP = test::kLabAgentIP;

class LabSources : public test::LabSourcesTest {
 protected:
  LabSources() : LabSourcesTest(24) {}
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
  // The 248 silent addresses were pinged too: still resolving or failed, they must not appear.
  EXPECT_EQ(runAwait(sources->arpTable()), test::labPeerTable());
}

TEST_F(LabSources, SsdpGathersBothRespondersUntilTheDeadline) {
  auto start = std::chrono::steady_clock::now();
  auto found = runAwait(sources->discoverSSDP(1300ms, test::labHost(10)));
  auto took = std::chrono::steady_clock::now() - start;
  std::set<Ipv4> hosts;
  for (const auto& [ip, text] : found) hosts.insert(ip);
  const Ipv4 router = test::labHost(1), nas = test::labHost(20);
  EXPECT_EQ(hosts, (std::set<Ipv4>{router, nas}));
  EXPECT_NE(found[router].find("MiniUPnPd/"), std::string::npos) << found[router];
  EXPECT_TRUE(found[router].ends_with(" http://10.77.0.1:49000/rootDesc.xml")) << found[router];
  EXPECT_NE(found[nas].find("MiniDLNA/"), std::string::npos) << found[nas];
  EXPECT_TRUE(found[nas].ends_with(" http://10.77.0.20:8200/rootDesc.xml")) << found[nas];
  EXPECT_GE(took, 1300ms);  // answers come within 200 ms; listening goes on to the one deadline
  EXPECT_LT(took, 10s);
}

TEST_F(LabSources, ReverseDnsThroughTheSystemResolver) {
  struct Case {
    std::uint8_t host;
    std::set<std::string> names;  // empty: the lookup fails
  } cases[] = {
      {1, {"gateway.lab.home"}},
      {20, {"diskstation.lab.home", "nas.lab.home"}},  // two PTR records: either may come first
      {30, {"brn001ba94c001e.lab.home"}},
      {40, {"ipcam-frontdoor"}},
      {50, {}},
      {60, {"pi-quiet.lab.home"}},
  };
  for (const auto& c : cases) {
    auto names = runAwait(sources->reverseLookup(test::labHost(c.host)));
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
    std::uint8_t host;
    L want;
  } cases[] = {
      {1, {"DNS:53", "HTTP:80", "HTTPS:443"}},
      {10, {}},
      {20, {"HTTP-alt:8080", "HTTP:80", "HTTPS:443", "NetBIOS:139", "SMB:445", "SSH:22"}},
      {30, {"HTTP:80", "HTTPS:443", "IPP:631", "Impression:9100"}},
      {40, {"HTTP:80", "RTSP:554"}},  // 443 and 8443 drop the SYN: they time out
      {50, {"MQTT:1883"}},
      {60, {"SSH:22"}},
      {99, {}},  // nobody there: every probe times out
  };
  for (const auto& c : cases)
    EXPECT_EQ(runAwait(sources->scanServices(nullptr, test::labHost(c.host))), c.want) << int(c.host);
}

// The container bridge and the VPN's tun sort before lan0 by name, and the tun carries the cheapest
// default route; the LAN's default route goes through lan0.
TEST_F(LabSources, LocalNetworksPutTheLanFirst) {
  auto nets = sources->localNetworks();
  ASSERT_EQ(nets.size(), 3u);
  EXPECT_EQ(nets[0].Name, "lan0");
  EXPECT_EQ(nets[0].IP.text(), kAgentIP);
  EXPECT_EQ(nets[0].CIDR, kAgentIP + "/24");
  EXPECT_EQ(nets[0].ScanCIDR, kNet + "0/24");
  EXPECT_EQ(nets[1].Name, "docker0");
  EXPECT_EQ(nets[1].ScanCIDR, "172.17.0.0/24");
  EXPECT_EQ(nets[2].Name, "corp0");
  EXPECT_EQ(nets[2].ScanCIDR, "10.8.0.6/32");
}

}  // namespace
}  // namespace qf

int main(int argc, char** argv) {
  return qf::test::runLabTests(argc, argv, "tests/lab/lab.sh exec agent");
}
