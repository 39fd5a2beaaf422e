#include "platform/listener.h"

#include <boost/asio/error.hpp>
#include <vector>

#include "platform/windows/reserved_port.h"
#include "platform/windows/tcp_owners.h"

namespace qf::platform {

// The default bind, on purpose: no SO_REUSEADDR and no SO_EXCLUSIVEADDRUSE. Since Windows Server 2003
// a socket bound to a specific address without options is not shared: a second plain bind to
// 127.0.0.1:51337 fails, and so does another account's SO_REUSEADDR bind or our own account's (the
// documented tables for "Specific" give the same answers for a first socket bound with default options
// and one bound with SO_EXCLUSIVEADDRUSE). What SO_EXCLUSIVEADDRUSE would add is a cost: Microsoft
// documents that its port cannot necessarily be bound again at once after the listener closes, while
// connections it accepted are still winding down. The server closes idle connections itself, so after a
// browser has used the agent such connections are normal, and an agent restarted after a crash or an
// upgrade could be refused the port for minutes. ("Using SO_REUSEADDR and SO_EXCLUSIVEADDRUSE", Windows
// Sockets documentation.)
void claimListenAddress(boost::asio::ip::tcp::acceptor&, boost::system::error_code& ec) {
  ec.clear();
}

bool portReservedBySystem(const boost::asio::ip::tcp::endpoint& at, const boost::system::error_code& error) {
  if (error != boost::asio::error::access_denied) return false;  // the tables only when they can matter
  auto sockets = win::allSockets(false);
  auto v6 = win::allSockets(true);
  if (!sockets || !v6) return reservedPortRefusal(error, std::nullopt, at.port());
  sockets->insert(sockets->end(), v6->begin(), v6->end());
  return reservedPortRefusal(error, std::span<const OwnedSocket>(*sockets), at.port());
}

}  // namespace qf::platform
