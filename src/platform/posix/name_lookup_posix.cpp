#include <netdb.h>

#include "platform/name_lookup.h"

namespace qf::platform {

Result<std::string> systemNameOf(const boost::asio::ip::udp::endpoint& address) {
  char host[NI_MAXHOST];
  // NI_NAMEREQD: a missing name is a failure, never the address text handed back as a "name".
  int rc = ::getnameinfo(address.data(), address.size(), host, sizeof host, nullptr, 0, NI_NAMEREQD);
  if (rc != 0) return Error{::gai_strerror(rc)};
  return std::string(host);
}

}  // namespace qf::platform
