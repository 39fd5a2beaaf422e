#include "discovery/scan_range.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/ip_text.h"
#include "discovery/local_networks.h"

namespace qf {

namespace {

constexpr int kMinPrefix = 24;
constexpr int kMaxAdmittedPrefix = 30;

// The network address of a range: the address with every bit beyond the prefix cleared. IPv4 text
// counts its prefix from the 97th bit of the 16-byte form.
std::array<std::uint8_t, 16> networkBytes(const IPPrefix& p) {
  auto bytes = p.addr.bytes;
  int keep = p.addr.dotted ? 96 + p.bits : p.bits;
  for (int i = 0; i < 16; ++i) {
    int bitsHere = std::clamp(keep - 8 * i, 0, 8);
    bytes[i] &= std::uint8_t(0xff00 >> bitsHere);
  }
  return bytes;
}

}  // namespace

bool safePrivateCIDR(std::string_view cidr) {
  auto range = parseCIDR(cidr);
  if (!range || !isPrivateIPv4(range->addr)) return false;  // also refuses IPv6 that is not mapped
  if (!range->addr.dotted) return false;                    // a mapped address carries a 128-bit mask
  return range->bits >= kMinPrefix && range->bits <= kMaxAdmittedPrefix;
}

Result<std::vector<std::string>> hostsForCIDR(std::string_view cidr) {
  auto range = parseCIDR(cidr);
  if (!range) return range.error();
  if (!range->addr.dotted || range->bits < kMinPrefix) return Error{"reseau trop large"};
  auto net = networkBytes(*range);
  int size = 1 << (32 - range->bits);
  std::vector<std::string> hosts;
  hosts.reserve(size > 2 ? size - 2 : 0);
  for (int j = 1; j <= size - 2; ++j)
    hosts.push_back(ipv4Text({net[12], net[13], net[14], std::uint8_t(net[15] + j)}));
  return hosts;
}

bool ipInCIDR(std::string_view ip, std::string_view cidr) {
  auto addr = parseIP(ip);
  auto range = parseCIDR(cidr);
  if (!addr || !range) return false;
  // Both sides in the 16-byte form, where an IPv4 address carries the mapped prefix; the family is
  // that of the range's network address, so a mapped range with a prefix of 96 or more is IPv4.
  auto net = networkBytes(*range);
  if (addr->isV4Form() != IPAddr{net}.isV4Form()) return false;
  return networkBytes(IPPrefix{IPAddr{addr->bytes, range->addr.dotted}, range->bits}) == net;
}

bool ipLess(std::string_view a, std::string_view b) {
  auto x = parseIP(a);
  auto y = parseIP(b);
  if (x && y && x->isV4Form() && y->isV4Form()) return x->v4() < y->v4();
  return a < b;
}

}  // namespace qf
