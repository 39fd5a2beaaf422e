#pragma once
// The computer's network interfaces with their flags and addresses, as the system reports them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace qf::platform {

// One address of an interface. IP addresses are 4 bytes (IPv4) or 16 bytes (IPv6, which may hold an
// IPv4 address in its mapped form); a mask has the length the system gave it.
struct InterfaceAddress {
  enum class Kind {
    Network,  // an address with its mask
    Bare,     // an address without a mask
    Other,    // a link-layer or other kind of address
  };
  Kind kind = Kind::Other;
  std::vector<std::uint8_t> ip;
  std::vector<std::uint8_t> mask;
};

struct NetInterface {
  std::string name;
  bool up = false;  // operational: switched on and connected (a cable plugged in, a network joined)
  bool loopback = false;
  // A link many hosts share (Ethernet, Wi-Fi, a bridge), as opposed to a point-to-point link, a tunnel
  // or a PPP adapter, which reach one peer, often a VPN's server, however wide their network looks.
  bool broadcast = false;
  // Carries an IPv4 default route: the way out to the rest of the world goes through it (Linux: a
  // default route of the main table leaves through it; Windows: the adapter has an IPv4 gateway). The
  // value is the cheapest such route's metric as the system compares them, lower preferred (Linux: the
  // route's priority; Windows: the route's metric plus the interface's).
  std::optional<std::uint32_t> defaultRouteMetric;
  std::vector<InterfaceAddress> addresses;  // in the order the system lists them
};

// Every interface that has an IP address, in the order the system lists them (an IPv4 address with an
// alias label such as "eth0:1" belongs to the interface named before the colon).
Result<std::vector<NetInterface>> listInterfaces();

}  // namespace qf::platform
