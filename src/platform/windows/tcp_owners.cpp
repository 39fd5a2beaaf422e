#include "platform/windows/tcp_owners.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// After the socket headers, which it needs.
#include <iphlpapi.h>
#include <tlhelp32.h>

#include <cstring>
#include <optional>

#include "platform/windows/wide.h"

namespace qf::platform::win {

namespace {

namespace ip = boost::asio::ip;

std::vector<char> table(bool ipv6, TCP_TABLE_CLASS kind) {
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

OpenedProcess failure() {
  return {::GetLastError() == ERROR_ACCESS_DENIED ? ProcessAccount::denied : ProcessAccount::gone, nullptr};
}

bool isLocalSystem(PSID sid) {
  return ::IsWellKnownSid(sid, WinLocalSystemSid);
}

// The kernel's own process: it owns the listeners of the system's HTTP service, and no user may open
// its token.
constexpr std::uint32_t kSystemProcess = 4;

// The account of the token's user against this process's.
ProcessAccount accountOf(HANDLE token) {
  HANDLE ownRaw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &ownRaw)) return ProcessAccount::gone;
  Handle ownToken(ownRaw);
  auto theirs = userOf(token);
  auto ours = userOf(ownToken.get());
  if (!theirs || !ours) return ProcessAccount::denied;
  if (::EqualSid(theirs->sid(), ours->sid())) return ProcessAccount::same;
  return isLocalSystem(theirs->sid()) ? ProcessAccount::system : ProcessAccount::other;
}

// Nothing when the table cannot be read.
template <class Table6, class Table4>
std::optional<std::vector<OwnedSocket>> rowsOf(bool ipv6, TCP_TABLE_CLASS kind) {
  std::vector<char> raw = table(ipv6, kind);
  if (raw.empty()) return std::nullopt;
  std::vector<OwnedSocket> rows;
  if (ipv6) {
    const auto* t = reinterpret_cast<const Table6*>(raw.data());
    for (DWORD i = 0; i < t->dwNumEntries; ++i) {
      const auto& r = t->table[i];
      rows.push_back({v6(r.ucLocalAddr, r.dwLocalScopeId, r.dwLocalPort),
                      v6(r.ucRemoteAddr, r.dwRemoteScopeId, r.dwRemotePort), r.dwOwningPid});
    }
  } else {
    const auto* t = reinterpret_cast<const Table4*>(raw.data());
    for (DWORD i = 0; i < t->dwNumEntries; ++i) {
      const auto& r = t->table[i];
      rows.push_back({v4(r.dwLocalAddr, r.dwLocalPort), v4(r.dwRemoteAddr, r.dwRemotePort), r.dwOwningPid});
    }
  }
  return rows;
}

}  // namespace

std::vector<OwnedSocket> ownedSockets(bool ipv6, TcpSockets which) {
  bool listeners = which == TcpSockets::listeners;
  return rowsOf<MIB_TCP6TABLE_OWNER_PID, MIB_TCPTABLE_OWNER_PID>(
             ipv6, listeners ? TCP_TABLE_OWNER_PID_LISTENER : TCP_TABLE_OWNER_PID_CONNECTIONS)
      .value_or(std::vector<OwnedSocket>{});
}

std::optional<std::vector<OwnedSocket>> allSockets(bool ipv6) {
  return rowsOf<MIB_TCP6TABLE_OWNER_PID, MIB_TCPTABLE_OWNER_PID>(ipv6, TCP_TABLE_OWNER_PID_ALL);
}

bool stillInTable(const OwnedSocket& socket, TcpSockets which) {
  return tableHolds(ownedSockets(socket.local.address().is_v6(), which), socket);
}

OpenedProcess openProcess(std::uint32_t pid, std::uint32_t rights) {
  static_assert(kQueryLimitedRight == PROCESS_QUERY_LIMITED_INFORMATION);
  // The agent itself, and the kernel's process: their numbers cannot go to another while the agent runs.
  if (pid == ::GetCurrentProcessId()) return {ProcessAccount::same, nullptr};
  if (pid == kSystemProcess) return {ProcessAccount::system, nullptr};
  HANDLE raw = ::OpenProcess(rights, FALSE, pid);
  if (!raw) return failure();
  std::shared_ptr<const void> hold(raw, ::CloseHandle);
  HANDLE rawToken = nullptr;
  if (!::OpenProcessToken(raw, TOKEN_QUERY, &rawToken)) return {failure().account, hold};
  Handle token(rawToken);
  return {accountOf(token.get()), hold};
}

std::string programName(std::uint32_t pid) {
  Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (process) {
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    if (::QueryFullProcessImageNameW(process.get(), 0, path, &size)) {
      std::wstring_view full(path, size);
      return toUtf8(full.substr(full.find_last_of(L"\\/") + 1));
    }
  }
  // Another account's process may not be opened, but the list of processes names every one.
  Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  if (snapshot && ::Process32FirstW(snapshot.get(), &entry)) {
    do {
      if (entry.th32ProcessID == pid) return toUtf8(entry.szExeFile);
    } while (::Process32NextW(snapshot.get(), &entry));
  }
  return "pid " + std::to_string(pid);
}

}  // namespace qf::platform::win
