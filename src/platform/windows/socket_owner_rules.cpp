#include "platform/windows/socket_owner_rules.h"

namespace qf::platform {

std::optional<std::uint32_t> clientOwner(std::span<const OwnedSocket> rows,
                                         const boost::asio::ip::tcp::endpoint& agentEnd,
                                         const boost::asio::ip::tcp::endpoint& clientEnd) {
  for (const auto& row : rows)
    if (row.local == clientEnd && row.remote == agentEnd) return row.ownerPid;
  return std::nullopt;
}

std::optional<std::uint32_t> listenerOwner(std::span<const OwnedSocket> listeners,
                                           const boost::asio::ip::tcp::endpoint& at) {
  for (const auto& row : listeners) {
    if (row.local.port() != at.port() || row.local.protocol() != at.protocol()) continue;
    if (row.local.address() == at.address() || row.local.address().is_unspecified()) return row.ownerPid;
  }
  return std::nullopt;
}

PeerAccount judgeOwner(std::optional<std::uint32_t> pid,
                       const std::function<ProcessAccount(std::uint32_t)>& accountOf) {
  if (!pid || *pid == 0) return PeerAccount::unknown;
  switch (accountOf(*pid)) {
    case ProcessAccount::same:
      return PeerAccount::own;
    case ProcessAccount::other:
    case ProcessAccount::denied:
      return PeerAccount::other;
    case ProcessAccount::gone:
      break;
  }
  return PeerAccount::unknown;
}

}  // namespace qf::platform
