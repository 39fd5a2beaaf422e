// Which adapters count as carrying the IPv4 default route, over adapter records laid out by hand: the
// lab under Wine shows an IPv4 gateway, but never an adapter whose only router is an IPv6 one.
#if defined(_WIN32)
#include "platform/windows/adapter_gateway.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qf::platform
#endif
