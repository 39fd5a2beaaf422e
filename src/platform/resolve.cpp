// The reverse lookup both platforms share: the address text read once, here, and the socket address
// handed to the platform's resolver.
#include "platform/resolve.h"

#include "core/ip_text.h"
#include "platform/name_lookup.h"

namespace qf::platform {

namespace ip = boost::asio::ip;

namespace {

ip::udp::endpoint socketAddressOf(const IPAddr& addr) {
  if (addr.dotted) return {ip::address_v4(addr.v4()), 0};
  return {ip::address_v6(addr.bytes), 0};
}

}  // namespace

Result<std::vector<std::string>> reverseLookup(const std::string& ip) {
  auto addr = parseIP(ip);
  if (!addr) return Error{"lookup " + ip + ": not an IP address"};
  auto name = systemNameOf(socketAddressOf(*addr));
  if (!name) return Error{"lookup " + ip + ": " + name.error().text};
  return std::vector<std::string>{std::move(*name)};
}

}  // namespace qf::platform
