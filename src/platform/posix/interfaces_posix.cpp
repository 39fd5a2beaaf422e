#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/interfaces.h"

namespace qf::platform {

namespace {

std::vector<std::uint8_t> bytesOf(const sockaddr* sa) {
  if (!sa) return {};
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    const auto* b = reinterpret_cast<const std::uint8_t*>(&in->sin_addr);
    return {b, b + 4};
  }
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    const auto* b = reinterpret_cast<const std::uint8_t*>(&in6->sin6_addr);
    return {b, b + 16};
  }
  return {};
}

InterfaceAddress addressOf(const ifaddrs& ifa) {
  InterfaceAddress a;
  a.ip = bytesOf(ifa.ifa_addr);
  if (a.ip.empty()) return a;
  // The kernel gives a mask of the address's own family; anything else counts as no mask.
  if (ifa.ifa_netmask && ifa.ifa_netmask->sa_family == ifa.ifa_addr->sa_family) {
    a.mask = bytesOf(ifa.ifa_netmask);
    a.kind = InterfaceAddress::Kind::Network;
  } else {
    a.kind = InterfaceAddress::Kind::Bare;
  }
  return a;
}

// getifaddrs names an IPv4 address by its label ("eth0:1" for an alias); the interface is the part
// before the colon, which a Linux interface name can never contain.
std::string linkName(const char* label) {
  std::string name(label ? label : "");
  if (auto colon = name.find(':'); colon != std::string::npos) name.resize(colon);
  return name;
}

}  // namespace

Result<std::vector<NetInterface>> listInterfaces() {
  ifaddrs* head = nullptr;
  if (::getifaddrs(&head) != 0) return Error{std::string("getifaddrs: ") + std::strerror(errno)};
  std::vector<NetInterface> out;
  for (const ifaddrs* ifa = head; ifa; ifa = ifa->ifa_next) {
    std::string name = linkName(ifa->ifa_name);
    NetInterface* itf = nullptr;
    for (auto& known : out)
      if (known.name == name) itf = &known;
    if (!itf) {
      itf = &out.emplace_back();
      itf->name = name;
      itf->up = (ifa->ifa_flags & IFF_UP) != 0;
      itf->loopback = (ifa->ifa_flags & IFF_LOOPBACK) != 0;
    }
    if (ifa->ifa_addr) itf->addresses.push_back(addressOf(*ifa));
  }
  ::freeifaddrs(head);
  return out;
}

}  // namespace qf::platform
