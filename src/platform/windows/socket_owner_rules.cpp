#include "platform/windows/socket_owner_rules.h"

#include "platform/loopback_reach.h"

namespace qf::platform {

std::optional<OwnedSocket> clientSocket(std::span<const OwnedSocket> rows,
                                        const boost::asio::ip::tcp::endpoint& agentEnd,
                                        const boost::asio::ip::tcp::endpoint& clientEnd) {
  for (const auto& row : rows)
    if (row.local == clientEnd && row.remote == agentEnd) return row;
  return std::nullopt;
}

std::optional<OwnedSocket> listenerSocket(std::span<const OwnedSocket> listeners,
                                          const boost::asio::ip::tcp::endpoint& at) {
  for (const auto& row : listeners) {
    if (row.local.port() != at.port() || row.local.protocol() != at.protocol()) continue;
    if (row.local.address() == at.address() || row.local.address().is_unspecified()) return row;
  }
  return std::nullopt;
}

std::vector<OwnedSocket> loopbackListenerSockets(std::span<const OwnedSocket> listeners, unsigned short port,
                                                 bool ipv6Loopback) {
  std::vector<OwnedSocket> found;
  for (const auto& row : listeners)
    if (row.local.port() == port && browserReaches(row.local.address(), ipv6Loopback)) found.push_back(row);
  return found;
}

bool tableHolds(std::span<const OwnedSocket> rows, const OwnedSocket& socket) {
  for (const auto& row : rows)
    if (row.local == socket.local && row.remote == socket.remote && row.ownerPid == socket.ownerPid)
      return true;
  return false;
}

PeerAccount judgeOwner(const std::optional<OwnedSocket>& socket, const ProcessOpener& open,
                       const SocketRecheck& stillThere, bool systemIsOwn) {
  if (!socket || socket->ownerPid == 0) return PeerAccount::unknown;
  OpenedProcess process = open(socket->ownerPid, kQueryLimitedRight);
  if (process.account == ProcessAccount::gone || !stillThere(*socket)) return PeerAccount::unknown;
  switch (process.account) {
    case ProcessAccount::same:
      return PeerAccount::own;
    case ProcessAccount::system:
      return systemIsOwn ? PeerAccount::own : PeerAccount::other;
    case ProcessAccount::other:
    case ProcessAccount::denied:
    case ProcessAccount::gone:
      break;
  }
  return PeerAccount::other;
}

}  // namespace qf::platform
