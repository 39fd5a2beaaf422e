#pragma once
// How the owner of a loopback socket is found in the system's table of TCP sockets, and what the agent
// makes of it. Kept free of Windows headers so the rules are tested everywhere.
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/peer_account.h"

namespace qf::platform {

// One row of the table: a connection (or a listener, whose remote end is empty), the process that
// owns it (0 when no process does) and when the socket was made (in the system's file-time ticks; 0
// when the system does not tell).
struct OwnedSocket {
  boost::asio::ip::tcp::endpoint local, remote;
  std::uint32_t ownerPid = 0;
  std::uint64_t created = 0;
};

// What the system tells of a process's account, measured against the agent's.
enum class ProcessAccount {
  same,
  system,  // the operating system itself (LocalSystem, or the kernel's own process)
  other,
  denied,  // the process or its token may not be opened: not a process of this account
  gone,    // no such process (any more)
};

struct ProcessFacts {
  ProcessAccount account = ProcessAccount::gone;
  std::uint64_t created = 0;  // when the process was started, in the same ticks; 0 when unknown
};

using ProcessLookup = std::function<ProcessFacts(std::uint32_t pid)>;

// The client's end: the row whose own end is the client's and whose far end is the agent's. The
// agent's end of the same connection is in the table too, the two ends swapped, owned by the agent.
std::optional<OwnedSocket> clientSocket(std::span<const OwnedSocket> rows,
                                        const boost::asio::ip::tcp::endpoint& agentEnd,
                                        const boost::asio::ip::tcp::endpoint& clientEnd);

// The socket that listens on `at`, on that address or on every address of its family.
std::optional<OwnedSocket> listenerSocket(std::span<const OwnedSocket> listeners,
                                          const boost::asio::ip::tcp::endpoint& at);

// Every listener on `port` that a browser reaches for a loopback host (see platform/loopback_reach.h).
std::vector<OwnedSocket> loopbackListenerSockets(std::span<const OwnedSocket> listeners, unsigned short port,
                                                 bool ipv6Loopback);

// The account of a socket's owner. Owner 0, or none in the table, is unknown; a process of another
// account, or one the agent may not even look at, is another account. So is a process started after
// the socket was made: the socket's owner has ended and its number was given to a new process, which
// must not answer for it. A process of the system is another account for a client and the agent's
// own for a listener (`systemIsOwn`): a page served by the system's web server is the machine's own.
PeerAccount judgeOwner(const std::optional<OwnedSocket>& socket, const ProcessLookup& processOf,
                       bool systemIsOwn = false);

}  // namespace qf::platform
