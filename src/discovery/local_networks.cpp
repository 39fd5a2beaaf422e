#include "discovery/local_networks.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

namespace qf {

namespace {

using V4 = std::array<std::uint8_t, 4>;

bool validLength(std::size_t n) {
  return n == 4 || n == 16;
}

// The IPv4 address held in 4 bytes or in the IPv4-mapped 16-byte form.
std::optional<V4> v4Of(std::span<const std::uint8_t> ip) {
  if (ip.size() == 4) return V4{ip[0], ip[1], ip[2], ip[3]};
  if (ip.size() != 16) return std::nullopt;
  for (int i = 0; i < 10; ++i)
    if (ip[i] != 0) return std::nullopt;
  if (ip[10] != 0xff || ip[11] != 0xff) return std::nullopt;
  return V4{ip[12], ip[13], ip[14], ip[15]};
}

// The mask that applies to an IPv4 address: a 16-byte mask covers it with its last four bytes.
std::span<const std::uint8_t> v4MaskOf(const std::vector<std::uint8_t>& mask) {
  std::span<const std::uint8_t> m(mask);
  return m.size() == 16 ? m.subspan(12) : m;
}

std::optional<int> prefixLength(std::span<const std::uint8_t> mask) {
  int ones = 0;
  bool zeroSeen = false;
  for (std::uint8_t byte : mask) {
    for (int bit = 7; bit >= 0; --bit) {
      bool one = (byte >> bit) & 1;
      if (one && zeroSeen) return std::nullopt;
      if (one) ++ones;
      zeroSeen = zeroSeen || !one;
    }
  }
  return ones;
}

std::string hexText(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

}  // namespace

std::optional<InterfaceIP> parseAddr(const platform::InterfaceAddress& a) {
  using Kind = platform::InterfaceAddress::Kind;
  if (!validLength(a.ip.size())) return std::nullopt;
  if (a.kind == Kind::Network && validLength(a.mask.size()))
    return InterfaceIP{a.ip, IPNetwork{a.ip, a.mask}};
  if (a.kind == Kind::Bare) return InterfaceIP{a.ip, IPNetwork{a.ip, {0xff, 0xff, 0xff, 0xff}}};
  return std::nullopt;
}

bool isPrivateIPv4(std::span<const std::uint8_t> ip) {
  auto v4 = v4Of(ip);
  return v4 && isPrivateIPv4(Ipv4(*v4));
}

bool isPrivateIPv4(const IPAddr& ip) {
  return ip.isV4Form() && isPrivateIPv4(Ipv4(ip.v4()));
}

bool isPrivateIPv4(Ipv4 ip) {
  constexpr Ipv4Range kPrivate[] = {
      {Ipv4(10, 0, 0, 0), 8}, {Ipv4(172, 16, 0, 0), 12}, {Ipv4(192, 168, 0, 0), 16}};
  return std::any_of(std::begin(kPrivate), std::end(kPrivate),
                     [ip](const auto& r) { return r.contains(ip); });
}

std::string networkText(const IPNetwork& n) {
  auto v4 = v4Of(n.ip);
  std::span<const std::uint8_t> mask = v4 ? v4MaskOf(n.mask) : std::span<const std::uint8_t>(n.mask);
  // IPv6 networks are never listed, so their address needs no more than an unambiguous form.
  std::string address = v4 ? Ipv4(*v4).text() : hexText(n.ip);
  auto prefix = prefixLength(mask);
  return address + "/" + (prefix ? std::to_string(*prefix) : hexText(mask));
}

std::vector<NetworkInfo> localNetworksFrom(const std::vector<platform::NetInterface>& interfaces) {
  // The first entry is the range scanned by default, so it must be the network the computer sits on:
  // a virtual machine's or a container's bridge is up all the time and often sorts before it by name,
  // and a VPN's adapter often carries the cheapest default route and sorts before it too.
  struct Entry {
    bool lan;
    bool defaultRoute;
    std::uint32_t metric;
    NetworkInfo info;
  };
  std::vector<Entry> entries;
  std::set<std::string> taken;
  for (const auto& itf : interfaces) {
    if (!itf.up || itf.loopback) continue;
    for (const auto& address : itf.addresses) {
      auto parsed = parseAddr(address);
      if (!parsed) continue;
      auto v4 = v4Of(parsed->ip);
      if (!v4 || !isPrivateIPv4(parsed->ip)) continue;
      // A mask that is not canonical has no length and counts as 0; no scan range is wider than a /24.
      int length = prefixLength(v4MaskOf(parsed->network.mask)).value_or(0);
      std::string scan = Ipv4Range::around(Ipv4(*v4), std::max(24, length)).text();
      if (!taken.insert(scan).second) continue;
      // A /31 or /32 holds no other host to find, whatever the link.
      bool lan = itf.broadcast && length <= 30;
      entries.push_back({lan, itf.defaultRouteMetric.has_value(), itf.defaultRouteMetric.value_or(0),
                         NetworkInfo{itf.name, Ipv4(*v4), networkText(parsed->network), scan}});
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::tuple(!a.lan, !a.defaultRoute, a.metric, std::string_view(a.info.Name)) <
           std::tuple(!b.lan, !b.defaultRoute, b.metric, std::string_view(b.info.Name));
  });
  std::vector<NetworkInfo> out;
  out.reserve(entries.size());
  for (auto& e : entries) out.push_back(std::move(e.info));
  return out;
}

std::vector<NetworkInfo> systemLocalNetworks() {
  auto interfaces = platform::listInterfaces();
  return interfaces ? localNetworksFrom(*interfaces) : std::vector<NetworkInfo>{};
}

}  // namespace qf
