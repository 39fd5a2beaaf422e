#include "platform/windows/adapter_gateway.h"

#include <algorithm>
#include <cstdint>

namespace qf::platform {

bool hasIPv4Gateway(const IP_ADAPTER_ADDRESSES& adapter) {
  for (const auto* g = adapter.FirstGatewayAddress; g; g = g->Next)
    if (g->Address.lpSockaddr && g->Address.lpSockaddr->sa_family == AF_INET) return true;
  return false;
}

bool isBroadcastType(IFTYPE type) {
  return type == IF_TYPE_ETHERNET_CSMACD || type == IF_TYPE_IEEE80211;
}

std::optional<std::uint32_t> defaultRouteMetric(const IP_ADAPTER_ADDRESSES& adapter,
                                                std::optional<std::span<const MIB_IPFORWARD_ROW2>> routes) {
  if (!routes)
    return hasIPv4Gateway(adapter) ? std::optional<std::uint32_t>(adapter.Ipv4Metric) : std::nullopt;
  std::optional<std::uint32_t> best;
  for (const auto& r : *routes) {
    if (r.DestinationPrefix.Prefix.si_family != AF_INET || r.DestinationPrefix.PrefixLength != 0) continue;
    if (r.InterfaceLuid.Value != adapter.Luid.Value) continue;
    // Both are at most 9999 on Windows; a sum past that still must not wrap round to the cheapest.
    std::uint64_t sum = std::uint64_t(r.Metric) + adapter.Ipv4Metric;
    auto metric = std::uint32_t(std::min<std::uint64_t>(sum, UINT32_MAX));
    if (!best || metric < *best) best = metric;
  }
  return best;
}

}  // namespace qf::platform
