#include "platform/loopback_reach.h"

namespace qf::platform {

bool browserReaches(const boost::asio::ip::address& address, bool ipv6Loopback) {
  namespace ip = boost::asio::ip;
  if (address.is_v4()) return address.to_v4() == ip::address_v4::loopback() || address.is_unspecified();
  auto v6 = address.to_v6();
  if (v6.is_unspecified()) return true;
  if (v6.is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, v6) == ip::address_v4::loopback();
  return ipv6Loopback && v6.is_loopback();
}

}  // namespace qf::platform
