#pragma once
// The private IPv4 networks this computer is attached to, one per distinct scan range. The pure
// function over an interface list is what tests and the scan sources use; the system list comes from
// the platform on every call, never cached.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/ip_text.h"
#include "core/ipv4.h"
#include "discovery/network_info.h"
#include "platform/interfaces.h"

namespace qf {

// An address with its mask, both as byte sequences (4 or 16 bytes).
struct IPNetwork {
  std::vector<std::uint8_t> ip;
  std::vector<std::uint8_t> mask;
};

struct InterfaceIP {
  std::vector<std::uint8_t> ip;
  IPNetwork network;
};

// A network gives its address and itself; a bare address gives itself with the all-ones 4-byte mask;
// any other kind, or bytes of a length no address has, give nothing.
std::optional<InterfaceIP> parseAddr(const platform::InterfaceAddress& address);

// 10.0.0.0/8, 172.16.0.0/12 and 192.168.0.0/16, also in the IPv4-mapped form.
bool isPrivateIPv4(std::span<const std::uint8_t> ip);
bool isPrivateIPv4(const IPAddr& ip);
bool isPrivateIPv4(Ipv4 ip);

// Address text, "/" and the prefix length; a mask that is not a run of ones followed by zeros is
// written as lower-case hexadecimal instead of the length.
std::string networkText(const IPNetwork& network);

// The networks of broadcast interfaces wider than a /31 come first, then the rest (point-to-point
// links, tunnels, /31 and /32 networks). Within each group, interfaces that carry an IPv4 default route
// come first, the cheapest route first, then the rest; ties go by the interfaces' names. Where two
// interfaces share a scan range, the one listed first keeps it.
std::vector<NetworkInfo> localNetworksFrom(const std::vector<platform::NetInterface>& interfaces);
// The networks of the interfaces the platform lists now; none when it cannot list them.
std::vector<NetworkInfo> systemLocalNetworks();

}  // namespace qf
