#include "discovery/local_networks.h"

#include <gtest/gtest.h>

#include "json/writer.h"

namespace qf {
namespace {

using platform::InterfaceAddress;
using platform::NetInterface;
using Kind = InterfaceAddress::Kind;
using Bytes = std::vector<std::uint8_t>;

Bytes ipBytes(const std::string& text) {
  auto ip = parseIP(text);
  if (!ip) throw std::invalid_argument(text);
  if (ip->dotted) return {ip->bytes[12], ip->bytes[13], ip->bytes[14], ip->bytes[15]};
  return Bytes(ip->bytes.begin(), ip->bytes.end());
}

Bytes maskBytes(int ones, int length) {
  Bytes m(length, 0);
  for (int i = 0; i < ones; ++i) m[i / 8] |= std::uint8_t(0x80 >> (i % 8));
  return m;
}

// "10.1.2.3/8" as the system gives it: the address with a mask of its own length.
InterfaceAddress net(const std::string& cidr) {
  auto slash = cidr.find('/');
  Bytes ip = ipBytes(cidr.substr(0, slash));
  return {Kind::Network, ip, maskBytes(std::stoi(cidr.substr(slash + 1)), int(ip.size()))};
}

InterfaceAddress bare(const std::string& ip) {
  return {Kind::Bare, ipBytes(ip), {}};
}

// A broadcast interface (Ethernet, Wi-Fi, a bridge) without a default route.
NetInterface itf(std::string name, std::vector<InterfaceAddress> addresses, bool up = true,
                 bool loopback = false) {
  return {std::move(name), up, loopback, /*broadcast=*/true, std::nullopt, std::move(addresses)};
}

// A point-to-point link: a tunnel, a PPP or a VPN's adapter.
NetInterface pointToPoint(std::string name, std::vector<InterfaceAddress> addresses) {
  NetInterface i = itf(std::move(name), std::move(addresses));
  i.broadcast = false;
  return i;
}

NetInterface withDefaultRoute(NetInterface i, std::uint32_t metric = 0) {
  i.defaultRouteMetric = metric;
  return i;
}

std::string namesAndAddresses(const std::vector<NetworkInfo>& list) {
  std::string got;
  for (const auto& n : list) got += n.Name + " " + n.IP.text() + ";";
  return got;
}

std::string text(const std::vector<NetworkInfo>& list) {
  std::string out;
  for (const auto& n : list) out += n.Name + " " + n.IP.text() + " " + n.CIDR + " " + n.ScanCIDR + ";";
  return out;
}

TEST(IsPrivateIPv4, ThreePrivateRangesOnlyAlsoInMappedForm) {
  struct Case {
    const char* ip;
    bool isPrivate;
  };
  const Case cases[] = {
      {"10.0.0.0", true},           {"10.255.255.255", true},  {"9.255.255.255", false},
      {"11.0.0.0", false},          {"172.15.0.1", false},     {"172.16.0.1", true},
      {"172.31.255.254", true},     {"172.32.0.1", false},     {"192.168.0.1", true},
      {"192.167.255.255", false},   {"192.169.0.1", false},    {"169.254.1.1", false},
      {"100.64.0.1", false},        {"8.8.8.8", false},        {"127.0.0.1", false},
      {"::ffff:192.168.1.5", true}, {"::ffff:8.8.8.8", false}, {"::192.168.1.5", false},
      {"fd00::a00:1", false},       {"::ffff:0:a00:1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isPrivateIPv4(*parseIP(c.ip)), c.isPrivate) << c.ip;
    EXPECT_EQ(isPrivateIPv4(ipBytes(c.ip)), c.isPrivate) << c.ip;
  }
  EXPECT_FALSE(isPrivateIPv4(Bytes{}));
  EXPECT_FALSE(isPrivateIPv4(Bytes{10, 0, 0, 1, 0}));
}

TEST(ParseAddr, NetworkBareAndOtherKinds) {
  auto n = parseAddr(net("192.168.1.23/24"));
  ASSERT_TRUE(n);
  EXPECT_EQ(n->ip, (Bytes{192, 168, 1, 23}));
  EXPECT_EQ(networkText(n->network), "192.168.1.23/24");

  auto b = parseAddr(bare("10.1.2.3"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->ip, (Bytes{10, 1, 2, 3}));
  EXPECT_EQ(b->network.mask, (Bytes{255, 255, 255, 255}));

  EXPECT_FALSE(parseAddr({Kind::Other, {}, {}}));
  EXPECT_FALSE(parseAddr({Kind::Other, {10, 0, 0, 1}, {255, 0, 0, 0}}));
  EXPECT_FALSE(parseAddr({Kind::Network, {10, 0, 0}, {255, 0, 0}}));  // no address is 3 bytes long
  EXPECT_FALSE(parseAddr({Kind::Network, {10, 0, 0, 1}, {255, 0}}));
}

// One up, non-loopback interface with one address: what it contributes.
TEST(LocalNetworks, OneAddressGivesItsCidrAndScanRange) {
  struct Case {
    InterfaceAddress address;
    const char* expected;  // "ip cidr scanCidr", or "" for nothing
  };
  const Bytes mappedMask24 = maskBytes(120, 16);
  const Case cases[] = {
      {net("10.1.2.3/8"), "10.1.2.3 10.1.2.3/8 10.1.2.0/24"},
      {net("172.16.5.6/12"), "172.16.5.6 172.16.5.6/12 172.16.5.0/24"},
      {net("172.31.255.254/16"), "172.31.255.254 172.31.255.254/16 172.31.255.0/24"},
      {net("192.168.1.23/24"), "192.168.1.23 192.168.1.23/24 192.168.1.0/24"},
      {net("192.168.1.130/26"), "192.168.1.130 192.168.1.130/26 192.168.1.128/26"},
      {net("192.168.1.5/31"), "192.168.1.5 192.168.1.5/31 192.168.1.4/31"},
      {net("192.168.1.5/32"), "192.168.1.5 192.168.1.5/32 192.168.1.5/32"},
      {net("10.9.8.7/0"), "10.9.8.7 10.9.8.7/0 10.9.8.0/24"},
      {bare("192.168.7.9"), "192.168.7.9 192.168.7.9/32 192.168.7.9/32"},
      // The IPv4-mapped form counts as the IPv4 address, with a mask of either length.
      {{Kind::Network, ipBytes("::ffff:192.168.1.5"), mappedMask24},
       "192.168.1.5 192.168.1.5/24 192.168.1.0/24"},
      {{Kind::Network, ipBytes("::ffff:192.168.1.5"), maskBytes(26, 4)},
       "192.168.1.5 192.168.1.5/26 192.168.1.0/26"},
      {{Kind::Bare, ipBytes("::ffff:10.0.0.1"), {}}, "10.0.0.1 10.0.0.1/32 10.0.0.1/32"},
      // A mask that is not a run of ones has no length: written in hex, scanned as a /24.
      {{Kind::Network, {10, 1, 2, 3}, {255, 0, 255, 0}}, "10.1.2.3 10.1.2.3/ff00ff00 10.1.2.0/24"},
      {net("172.15.0.1/16"), ""},
      {net("172.32.0.1/16"), ""},
      {net("169.254.10.20/16"), ""},
      {net("100.64.0.1/10"), ""},
      {net("8.8.8.8/24"), ""},
      {net("fd00::1/64"), ""},
      {net("fe80::1/64"), ""},
      {bare("::1"), ""},
      {{Kind::Other, {0, 17, 34, 51, 68, 85}, {}}, ""},
  };
  for (const auto& c : cases) {
    auto list = localNetworksFrom({itf("eth0", {c.address})});
    std::string expected = *c.expected ? "eth0 " + std::string(c.expected) + ";" : "";
    EXPECT_EQ(text(list), expected) << expected;
  }
}

TEST(LocalNetworks, InterfacesThatContributeNothing) {
  EXPECT_TRUE(localNetworksFrom({}).empty());
  EXPECT_TRUE(
      localNetworksFrom({itf("eth0", {net("192.168.1.2/24")}, /*up=*/false),
                         itf("lo", {net("10.0.0.1/8"), net("127.0.0.1/8")}, true, /*loopback=*/true),
                         itf("wlan0", {net("fe80::1/64"), net("169.254.3.4/16"), net("203.0.113.9/24")})})
          .empty());
}

TEST(LocalNetworks, DuplicateRangesKeepThePlatformsFirstThenSortByName) {
  // wlan0 is listed first and owns 192.168.1.0/24; eth0's address in the same /24 is dropped even
  // though eth0 sorts first. One interface with two private ranges gives two entries.
  auto list = localNetworksFrom({
      itf("wlan0", {net("192.168.1.20/24"), net("192.168.1.21/24")}),
      itf("eth0", {net("fe80::2/64"), net("192.168.1.30/16"), net("10.0.0.5/8")}),
      itf("Wi-Fi", {net("172.20.1.1/24")}),
      itf("docker0", {net("172.17.0.1/16"), net("172.17.0.9/24")}),
  });
  EXPECT_EQ(text(list),
            "Wi-Fi 172.20.1.1 172.20.1.1/24 172.20.1.0/24;"
            "docker0 172.17.0.1 172.17.0.1/16 172.17.0.0/24;"
            "eth0 10.0.0.5 10.0.0.5/8 10.0.0.0/24;"
            "wlan0 192.168.1.20 192.168.1.20/24 192.168.1.0/24;");
}

// The first entry is the range scanned by default: the network the default route leaves through, not
// a virtual bridge that sorts before it.
TEST(LocalNetworks, InterfacesWithADefaultRouteComeFirstThenByName) {
  const NetInterface docker = itf("docker0", {net("172.17.0.1/16")});
  const NetInterface vmnet = itf("VMware Network Adapter VMnet1", {net("192.168.126.1/24")});
  const NetInterface wifi = itf("Wi-Fi", {net("192.168.1.23/24")});
  const NetInterface eth = itf("eth0", {net("192.168.1.30/24"), net("10.0.0.5/8")});
  const NetInterface wlan = itf("wlp2s0", {net("10.20.0.7/16")});
  struct Case {
    const char* what;
    std::vector<NetInterface> interfaces;
    const char* names;  // the entries' names and addresses in order
  };
  const Case cases[] = {
      {"no default route anywhere: by name as before",
       {wlan, eth, docker},
       "docker0 172.17.0.1;eth0 192.168.1.30;eth0 10.0.0.5;wlp2s0 10.20.0.7;"},
      {"the default route's interface first, its two ranges kept in the platform's order",
       {docker, withDefaultRoute(eth)},
       "eth0 192.168.1.30;eth0 10.0.0.5;docker0 172.17.0.1;"},
      {"a virtual adapter that sorts first stays after the adapter with the gateway",
       {vmnet, withDefaultRoute(wifi)},
       "Wi-Fi 192.168.1.23;VMware Network Adapter VMnet1 192.168.126.1;"},
      {"two interfaces with a default route: both first, by name",
       {docker, withDefaultRoute(wlan), withDefaultRoute(eth)},
       "eth0 192.168.1.30;eth0 10.0.0.5;wlp2s0 10.20.0.7;docker0 172.17.0.1;"},
      {"a default route through an interface that is down or has no private network changes nothing",
       {docker, withDefaultRoute(itf("eth0", {net("192.168.1.30/24")}, /*up=*/false)),
        withDefaultRoute(itf("ppp0", {net("100.64.3.4/32")})), wlan},
       "docker0 172.17.0.1;wlp2s0 10.20.0.7;"},
      {"a shared range stays with the interface listed first, default route or not",
       {itf("br-lan", {net("192.168.1.2/24")}), withDefaultRoute(eth)},
       "eth0 10.0.0.5;br-lan 192.168.1.2;"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(namesAndAddresses(localNetworksFrom(c.interfaces)), c.names) << c.what;
}

// The network the computer sits on comes first even when a VPN's adapter carries the cheapest default
// route, or a second adapter with a gateway sorts first by name.
TEST(LocalNetworks, BroadcastNetworksFirstThenTheCheapestDefaultRoute) {
  const NetInterface docker = itf("docker0", {net("172.17.0.1/16")});
  const NetInterface eth = withDefaultRoute(itf("eth0", {net("192.168.1.30/24")}), 100);
  struct Case {
    const char* what;
    std::vector<NetInterface> interfaces;
    const char* names;
  };
  const Case cases[] = {
      {"a tun /32 with the cheaper default route, named to sort first, comes last",
       {withDefaultRoute(pointToPoint("a-vpn0", {net("10.8.0.6/32")}), 50), docker, eth},
       "eth0 192.168.1.30;docker0 172.17.0.1;a-vpn0 10.8.0.6;"},
      {"a VPN's virtual adapter with a /24 and the cheapest route is still no LAN",
       {withDefaultRoute(pointToPoint("Ethernet 3", {net("10.20.0.7/24")}), 5),
        withDefaultRoute(itf("Wi-Fi", {net("192.168.1.23/24")}), 35)},
       "Wi-Fi 192.168.1.23;Ethernet 3 10.20.0.7;"},
      {"a /32 or /31 on a broadcast link is no LAN either",
       {withDefaultRoute(itf("a0", {net("10.1.1.1/32")}), 1),
        withDefaultRoute(itf("b0", {net("10.2.2.2/31")}), 2), docker},
       "docker0 172.17.0.1;a0 10.1.1.1;b0 10.2.2.2;"},
      {"two broadcast interfaces with default routes: the cheaper first, whatever the names",
       {withDefaultRoute(itf("eth0", {net("192.168.1.30/24")}), 600),
        withDefaultRoute(itf("wlan0", {net("10.20.0.7/16")}), 20)},
       "wlan0 10.20.0.7;eth0 192.168.1.30;"},
      {"a tethered phone beside the Wi-Fi: the adapter Windows prefers first",
       {withDefaultRoute(itf("Ethernet 2", {net("192.168.42.129/24")}), 75),
        withDefaultRoute(itf("Wi-Fi", {net("192.168.1.23/24")}), 55)},
       "Wi-Fi 192.168.1.23;Ethernet 2 192.168.42.129;"},
      {"a default route of metric 0 beats none; equal metrics go by name",
       {docker, withDefaultRoute(itf("wlan0", {net("10.20.0.7/16")})),
        withDefaultRoute(itf("eth1", {net("10.3.0.1/24")}))},
       "eth1 10.3.0.1;wlan0 10.20.0.7;docker0 172.17.0.1;"},
      {"no default route at all: broadcast networks by name, then the point-to-point ones",
       {pointToPoint("a-tun", {net("10.8.0.6/24")}), itf("eth1", {net("10.3.0.1/24")}),
        itf("eth0", {net("192.168.1.30/24")})},
       "eth0 192.168.1.30;eth1 10.3.0.1;a-tun 10.8.0.6;"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(namesAndAddresses(localNetworksFrom(c.interfaces)), c.names) << c.what;
}

TEST(LocalNetworks, JsonMembersAlwaysWrittenAndEmptyListIsArray) {
  json::Writer w;
  w.beginArray();
  writeJson(w, NetworkInfo{"Wi-Fi", Ipv4(192, 168, 1, 23), "192.168.1.23/24", "192.168.1.0/24"});
  writeJson(w, NetworkInfo{});
  w.endArray();
  EXPECT_EQ(w.str(),
            R"([{"name":"Wi-Fi","ip":"192.168.1.23","cidr":"192.168.1.23/24","scanCidr":"192.168.1.0/24"},)"
            R"({"name":"","ip":"","cidr":"","scanCidr":""}])");
}

}  // namespace
}  // namespace qf
