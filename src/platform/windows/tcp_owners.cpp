#include "platform/windows/tcp_owners.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// After the socket headers, which it needs.
#include <iphlpapi.h>

#include <cstring>
#include <optional>

#include "platform/windows/wide.h"

namespace qf::platform::win {

namespace {

namespace ip = boost::asio::ip;

std::vector<char> table(bool ipv6, TcpSockets which) {
  TCP_TABLE_CLASS kind =
      which == TcpSockets::listeners ? TCP_TABLE_OWNER_PID_LISTENER : TCP_TABLE_OWNER_PID_CONNECTIONS;
  std::vector<char> buffer(16384);
  // The table may grow between the call that sizes it and the one that fills it.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = DWORD(buffer.size());
    DWORD rc = ::GetExtendedTcpTable(buffer.data(), &size, FALSE, ipv6 ? AF_INET6 : AF_INET, kind, 0);
    if (rc == NO_ERROR) return buffer;
    if (rc != ERROR_INSUFFICIENT_BUFFER) break;
    buffer.resize(size + size / 4);
  }
  return {};
}

unsigned short port(DWORD value) {
  return ::ntohs(static_cast<u_short>(value));
}

ip::tcp::endpoint v4(DWORD address, DWORD p) {
  ip::address_v4::bytes_type bytes;
  std::memcpy(bytes.data(), &address, bytes.size());
  return {ip::address_v4(bytes), port(p)};
}

ip::tcp::endpoint v6(const UCHAR (&address)[16], DWORD scope, DWORD p) {
  ip::address_v6::bytes_type bytes;
  std::memcpy(bytes.data(), address, bytes.size());
  return {ip::address_v6(bytes, scope), port(p)};
}

struct TokenUserInfo {
  std::vector<char> buffer;
  PSID sid() const { return reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid; }
};

// The user of the token, or nothing when it cannot be read.
std::optional<TokenUserInfo> userOf(HANDLE token) {
  DWORD size = 0;
  ::GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  TokenUserInfo user{std::vector<char>(size)};
  if (!::GetTokenInformation(token, ::TokenUser, user.buffer.data(), size, &size)) return std::nullopt;
  return user;
}

ProcessAccount failure() {
  return ::GetLastError() == ERROR_ACCESS_DENIED ? ProcessAccount::denied : ProcessAccount::gone;
}

}  // namespace

std::vector<OwnedSocket> ownedSockets(bool ipv6, TcpSockets which) {
  std::vector<char> raw = table(ipv6, which);
  std::vector<OwnedSocket> rows;
  if (raw.empty()) return rows;
  if (ipv6) {
    const auto* t = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(raw.data());
    for (DWORD i = 0; i < t->dwNumEntries; ++i) {
      const auto& r = t->table[i];
      rows.push_back({v6(r.ucLocalAddr, r.dwLocalScopeId, r.dwLocalPort),
                      v6(r.ucRemoteAddr, r.dwRemoteScopeId, r.dwRemotePort), r.dwOwningPid});
    }
  } else {
    const auto* t = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(raw.data());
    for (DWORD i = 0; i < t->dwNumEntries; ++i) {
      const auto& r = t->table[i];
      rows.push_back({v4(r.dwLocalAddr, r.dwLocalPort), v4(r.dwRemoteAddr, r.dwRemotePort), r.dwOwningPid});
    }
  }
  return rows;
}

ProcessAccount accountOf(std::uint32_t pid) {
  if (pid == ::GetCurrentProcessId()) return ProcessAccount::same;
  Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return failure();
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(process.get(), TOKEN_QUERY, &raw)) return failure();
  Handle token(raw);
  HANDLE ownRaw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &ownRaw)) return ProcessAccount::gone;
  Handle ownToken(ownRaw);
  auto theirs = userOf(token.get());
  auto ours = userOf(ownToken.get());
  if (!theirs || !ours) return ProcessAccount::denied;
  return ::EqualSid(theirs->sid(), ours->sid()) ? ProcessAccount::same : ProcessAccount::other;
}

}  // namespace qf::platform::win
