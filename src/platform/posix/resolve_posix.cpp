#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/resolve.h"

namespace qf::platform {

Result<std::vector<std::string>> reverseLookup(const std::string& ip) {
  sockaddr_storage ss{};
  socklen_t len = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
  if (::inet_pton(AF_INET, ip.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    len = sizeof *v4;
  } else if (::inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    len = sizeof *v6;
  } else {
    return Error{"lookup " + ip + ": not an IP address"};
  }
  char host[NI_MAXHOST];
  // NI_NAMEREQD: a missing name is a failure, never the address text handed back as a "name".
  int rc = ::getnameinfo(reinterpret_cast<sockaddr*>(&ss), len, host, sizeof host, nullptr, 0, NI_NAMEREQD);
  if (rc != 0) return Error{"lookup " + ip + ": " + ::gai_strerror(rc)};
  return std::vector<std::string>{host};
}

}  // namespace qf::platform
