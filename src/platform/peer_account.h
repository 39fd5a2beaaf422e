#pragma once
// Which account a loopback client belongs to. The port is open to every program of the machine, and on a
// shared PC other people's programs must not read or change this user's devices through it.
#include <boost/asio/ip/tcp.hpp>

namespace qf::platform {

enum class PeerAccount {
  own,      // the agent's own account (on Linux also root, who may read the user's files anyway)
  other,    // another account: refused
  unknown,  // no process owns the client's socket any more, or the system cannot tell
};

// The account that owns the client's end of an accepted connection, found from the connection's exact
// two ends. `local` is the agent's end, `remote` the client's.
PeerAccount peerAccount(const boost::asio::ip::tcp::endpoint& local,
                        const boost::asio::ip::tcp::endpoint& remote);

// Whether a connection whose owner is unknown is served (each platform states its rule and why).
bool unknownPeerAdmitted();

// False when every local client is admitted without a lookup: an agent run as root on Linux (a
// development set-up) can read every account's files anyway.
bool peerAccountsChecked();

}  // namespace qf::platform
