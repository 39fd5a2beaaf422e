#include "platform/windows/supervisor/port_holder.h"

#include "platform/windows/tcp_owners.h"

namespace qf::platform::win {

bool portHeldByOtherAccount(const boost::asio::ip::tcp::endpoint& at) {
  auto listeners = ownedSockets(at.address().is_v6(), TcpSockets::listeners);
  auto stillThere = [](const OwnedSocket& s) { return stillInTable(s, TcpSockets::listeners); };
  return judgeOwner(listenerSocket(listeners, at), openProcess, stillThere) == PeerAccount::other;
}

}  // namespace qf::platform::win
