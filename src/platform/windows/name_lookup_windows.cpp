#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/name_lookup.h"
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

Result<std::string> systemNameOf(const boost::asio::ip::udp::endpoint& address) {
  if (!winsockReady()) return Error{"winsock did not start"};
  wchar_t host[NI_MAXHOST];
  // NI_NAMEREQD: a missing name is a failure, never the address text handed back as a "name".
  int rc = ::GetNameInfoW(address.data(), int(address.size()), host, NI_MAXHOST, nullptr, 0, NI_NAMEREQD);
  if (rc != 0) return Error{win::errorText(DWORD(::WSAGetLastError()))};
  return win::toUtf8(host);
}

}  // namespace qf::platform
