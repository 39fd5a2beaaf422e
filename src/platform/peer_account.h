#pragma once
// Which account a loopback client, or a program listening on a loopback port, belongs to. The port is
// open to every program of the machine, and on a shared PC other people's programs must not read or
// change this user's devices through it, nor through a page they serve to this user's browser.
#include <boost/asio/ip/tcp.hpp>
#include <string>
#include <vector>

namespace qf::platform {

enum class PeerAccount {
  own,      // the agent's own account (on Linux also root, who may read the user's files anyway)
  other,    // another account: refused
  unknown,  // no process owns the socket any more, or the system cannot tell
};

struct SocketOwner {
  PeerAccount account = PeerAccount::unknown;
  // For another account only, what the system tells of the owner, for the log: its program where the
  // system names it (Windows), else its account (Linux tells only the user of a TCP socket).
  std::string name;
};

// The owner of the client's end of an accepted connection, found from the connection's exact two ends.
// `local` is the agent's end, `remote` the client's.
SocketOwner peerOwner(const boost::asio::ip::tcp::endpoint& local,
                      const boost::asio::ip::tcp::endpoint& remote);

// The owners of the sockets listening on `port` that a browser may reach for a loopback host: the
// address 127.0.0.1 (or every address), and with `ipv6Loopback` (the name localhost) ::1 as well. Empty
// when nothing listens there, or when the system cannot list them.
std::vector<SocketOwner> loopbackListeners(unsigned short port, bool ipv6Loopback);

// Whether a connection whose owner is unknown is served (each platform states its rule and why).
bool unknownPeerAdmitted();

// False when every local client is admitted without a lookup: an agent run as root on Linux (a
// development set-up) can read every account's files anyway.
bool peerAccountsChecked();

}  // namespace qf::platform
