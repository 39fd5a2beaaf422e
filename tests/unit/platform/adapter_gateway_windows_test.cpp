// Which adapters count as carrying the IPv4 default route, at what cost, and which are broadcast links,
// over adapter records and routes laid out by hand: the lab under Wine shows an IPv4 gateway, but never
// an adapter whose only router is an IPv6 one, a Wi-Fi or PPP adapter, or Windows' own metrics.
#if defined(_WIN32)
#include "platform/windows/adapter_gateway.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qf::platform {
namespace {

struct Gateways {
  std::vector<sockaddr_in> v4;
  std::vector<sockaddr_in6> v6;
  std::vector<IP_ADAPTER_GATEWAY_ADDRESS_LH> chain;

  // The gateways in the order given ('4', '6', or '0' for an entry without an address), linked.
  explicit Gateways(const char* kinds) {
    std::string k(kinds);
    v4.resize(k.size());
    v6.resize(k.size());
    chain.resize(k.size());
    for (std::size_t i = 0; i < k.size(); ++i) {
      chain[i] = {};
      if (k[i] == '4') {
        v4[i] = {};
        v4[i].sin_family = AF_INET;
        v4[i].sin_addr.s_addr = htonl(0xC0A80101);  // 192.168.1.1
        chain[i].Address = {reinterpret_cast<sockaddr*>(&v4[i]), int(sizeof(sockaddr_in))};
      } else if (k[i] == '6') {
        v6[i] = {};
        v6[i].sin6_family = AF_INET6;
        v6[i].sin6_addr.s6_addr[0] = 0xfe;
        v6[i].sin6_addr.s6_addr[1] = 0x80;
        chain[i].Address = {reinterpret_cast<sockaddr*>(&v6[i]), int(sizeof(sockaddr_in6))};
      }
      chain[i].Next = i + 1 < k.size() ? &chain[i + 1] : nullptr;
    }
  }
  IP_ADAPTER_ADDRESSES adapter() {
    IP_ADAPTER_ADDRESSES a{};
    a.FirstGatewayAddress = chain.empty() ? nullptr : chain.data();
    return a;
  }
};

TEST(AdapterGateway, AnIPv4GatewayAnywhereInTheListCounts) {
  struct Case {
    const char* gateways;
    bool counts;
  };
  const Case cases[] = {{"", false}, {"6", false}, {"0", false}, {"66", false},
                        {"4", true}, {"64", true}, {"046", true}};
  for (const auto& c : cases) {
    Gateways g(c.gateways);
    EXPECT_EQ(hasIPv4Gateway(g.adapter()), c.counts) << "gateways \"" << c.gateways << "\"";
  }
}

TEST(AdapterGateway, EthernetAndWiFiAreBroadcastLinks) {
  struct Case {
    IFTYPE type;
    bool broadcast;
  };
  const Case cases[] = {
      {IF_TYPE_ETHERNET_CSMACD, true}, {IF_TYPE_IEEE80211, true},     {IF_TYPE_PPP, false},
      {IF_TYPE_TUNNEL, false},         {IF_TYPE_PROP_VIRTUAL, false}, {IF_TYPE_SOFTWARE_LOOPBACK, false},
      {IF_TYPE_OTHER, false}};
  for (const auto& c : cases) EXPECT_EQ(isBroadcastType(c.type), c.broadcast) << "IfType " << c.type;
}

MIB_IPFORWARD_ROW2 route(std::uint64_t luid, ADDRESS_FAMILY family, std::uint8_t prefixLength, ULONG metric) {
  MIB_IPFORWARD_ROW2 r{};
  r.InterfaceLuid.Value = luid;
  r.DestinationPrefix.Prefix.si_family = family;
  r.DestinationPrefix.PrefixLength = prefixLength;
  r.Metric = metric;
  return r;
}

// Windows weighs a default route by its metric plus its interface's: a VPN's adapter or a phone's with a
// cheap route can still lose to the Wi-Fi's interface metric, and the sum decides.
TEST(AdapterGateway, DefaultRouteMetricIsTheCheapestRoutePlusTheInterfaceMetric) {
  constexpr std::uint64_t kWifi = 7, kOther = 9;
  struct Case {
    const char* what;
    std::vector<MIB_IPFORWARD_ROW2> routes;
    std::optional<std::uint32_t> metric;
  };
  const Case cases[] = {
      {"no route at all", {}, std::nullopt},
      {"one default route", {route(kWifi, AF_INET, 0, 0)}, 35},
      {"the cheapest of two", {route(kWifi, AF_INET, 0, 256), route(kWifi, AF_INET, 0, 10)}, 45},
      {"another adapter's, a network's and IPv6's default routes do not count",
       {route(kOther, AF_INET, 0, 1), route(kWifi, AF_INET, 24, 1), route(kWifi, AF_INET6, 0, 1)},
       std::nullopt},
      {"a metric past 32 bits stays the dearest, never wraps",
       {route(kWifi, AF_INET, 0, 0xFFFFFFF0)},
       0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    IP_ADAPTER_ADDRESSES wifi{};
    wifi.Luid.Value = kWifi;
    wifi.Ipv4Metric = 35;
    EXPECT_EQ(defaultRouteMetric(wifi, std::span<const MIB_IPFORWARD_ROW2>(c.routes)), c.metric) << c.what;
  }
}

TEST(AdapterGateway, WithoutTheRoutingTableAGatewayCountsWithItsInterfaceMetric) {
  for (const char* gateways : {"4", "6", ""}) {
    Gateways g(gateways);
    IP_ADAPTER_ADDRESSES a = g.adapter();
    a.Ipv4Metric = 25;
    auto want = std::string(gateways) == "4" ? std::optional<std::uint32_t>(25) : std::nullopt;
    EXPECT_EQ(defaultRouteMetric(a, std::nullopt), want) << "gateways \"" << gateways << "\"";
  }
}

}  // namespace
}  // namespace qf::platform
#endif
