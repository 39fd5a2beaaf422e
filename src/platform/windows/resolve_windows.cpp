#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/resolve.h"
#include "platform/windows/wide.h"

namespace qf::platform {

namespace {

// Winsock must be started before its name functions work. It is started once, on the first lookup,
// in a function-local static, and left running: the agent resolves names for its whole life.
bool winsockReady() {
  static const bool ready = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

}  // namespace

Result<std::vector<std::string>> reverseLookup(const std::string& ip) {
  if (!winsockReady()) return Error{"lookup " + ip + ": winsock did not start"};
  sockaddr_storage ss{};
  int len = 0;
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
  wchar_t host[NI_MAXHOST];
  // NI_NAMEREQD: a missing name is a failure, never the address text handed back as a "name".
  int rc = ::GetNameInfoW(reinterpret_cast<sockaddr*>(&ss), len, host, NI_MAXHOST, nullptr, 0, NI_NAMEREQD);
  if (rc != 0) return Error{"lookup " + ip + ": " + win::errorText(DWORD(::WSAGetLastError()))};
  return std::vector<std::string>{win::toUtf8(host)};
}

}  // namespace qf::platform
