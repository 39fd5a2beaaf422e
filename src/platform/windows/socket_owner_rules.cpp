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

PeerAccount judgeOwner(const std::optional<OwnedSocket>& socket, const ProcessLookup& processOf,
                       bool systemIsOwn) {
  if (!socket || socket->ownerPid == 0) return PeerAccount::unknown;
  ProcessFacts process = processOf(socket->ownerPid);
  // A time the system does not give (0) proves nothing either way: the account alone decides then.
  bool startedAfterSocket = socket->created != 0 && process.created != 0 && process.created > socket->created;
  switch (process.account) {
    case ProcessAccount::same:
      return startedAfterSocket ? PeerAccount::other : PeerAccount::own;
    case ProcessAccount::system:
      return systemIsOwn && !startedAfterSocket ? PeerAccount::own : PeerAccount::other;
    case ProcessAccount::other:
    case ProcessAccount::denied:
      return PeerAccount::other;
    case ProcessAccount::gone:
      break;
  }
  return PeerAccount::unknown;
}

}  // namespace qf::platform
