#include <windows.h>

#include "platform/peer_account.h"
#include "platform/windows/tcp_owners.h"

namespace qf::platform {

namespace {

SocketOwner ownerOf(const std::optional<OwnedSocket>& socket, win::TcpSockets table, bool systemIsOwn) {
  auto stillThere = [table](const OwnedSocket& s) { return win::stillInTable(s, table); };
  PeerAccount account = judgeOwner(socket, win::openProcess, stillThere, systemIsOwn);
  if (account != PeerAccount::other) return {account, {}};
  return {account, win::programName(socket->ownerPid)};
}

bool underWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace

SocketOwner peerOwner(const boost::asio::ip::tcp::endpoint& local,
                      const boost::asio::ip::tcp::endpoint& remote) {
  auto rows = win::ownedSockets(remote.address().is_v6(), win::TcpSockets::connections);
  return ownerOf(clientSocket(rows, local, remote), win::TcpSockets::connections, false);
}

std::vector<SocketOwner> loopbackListeners(unsigned short port, bool ipv6Loopback) {
  std::vector<SocketOwner> owners;
  for (bool ipv6 : {false, true}) {
    auto rows = win::ownedSockets(ipv6, win::TcpSockets::listeners);
    for (const auto& row : loopbackListenerSockets(rows, port, ipv6Loopback))
      owners.push_back(ownerOf(row, win::TcpSockets::listeners, true));
  }
  return owners;
}

// On Windows every socket a process holds has its owner in the table, so an unknown owner means the
// client has closed its end (it cannot read a reply) or has ended: what it left behind is not run.
// Wine is the exception: it gives owner 0 for every connection, Windows programs and Linux ones alike,
// and the clients of an agent under Wine are mostly Linux programs with no Windows account at all. The
// check cannot be made there, so under Wine the agent serves as it did before it had one.
bool unknownPeerAdmitted() {
  return underWine();
}

// Windows has no account that may read every user's files without asking: always checked.
bool peerAccountsChecked() {
  return true;
}

}  // namespace qf::platform
