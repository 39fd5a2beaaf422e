#include "discovery/scan_range.h"

#include <cstdint>

#include "core/ip_text.h"
#include "discovery/local_networks.h"

namespace qf {

namespace {

constexpr int kMinPrefix = 24;
constexpr int kMaxAdmittedPrefix = 30;

}  // namespace

bool safePrivateCIDR(std::string_view cidr) {
  auto range = parseCIDR(cidr);
  if (!range || !isPrivateIPv4(range->addr)) return false;  // also refuses IPv6 that is not mapped
  if (!range->addr.dotted) return false;                    // a mapped address carries a 128-bit mask
  return range->bits >= kMinPrefix && range->bits <= kMaxAdmittedPrefix;
}

Result<Ipv4Range> sweepRange(std::string_view cidr) {
  auto range = parseCIDR(cidr);
  if (!range) return range.error();
  if (!range->addr.dotted || range->bits < kMinPrefix) return Error{"reseau trop large"};
  return Ipv4Range::around(Ipv4(range->addr.v4()), range->bits);
}

std::vector<Ipv4> hostsOf(const Ipv4Range& range) {
  if (range.bits < kMinPrefix) return {};
  std::uint32_t size = std::uint32_t(1) << (32 - range.bits);
  std::vector<Ipv4> hosts;
  hosts.reserve(size > 2 ? size - 2 : 0);
  for (std::uint32_t j = 1; j + 1 < size; ++j) hosts.push_back(Ipv4(range.network.value() + j));
  return hosts;
}

}  // namespace qf
