#pragma once
// How the owner of a loopback socket is found in the system's table of TCP sockets, and what the agent
// makes of it. Kept free of Windows headers so the rules are tested everywhere.
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/peer_account.h"

namespace qf::platform {

// One row of the table: a connection (or a listener, whose remote end is empty) and the process that
// owns it (0 when no process does).
struct OwnedSocket {
  boost::asio::ip::tcp::endpoint local, remote;
  std::uint32_t ownerPid = 0;
};

// What the system tells of a process's account, measured against the agent's.
enum class ProcessAccount {
  same,
  system,  // the operating system itself (LocalSystem, or the kernel's own process)
  other,
  denied,  // the process or its token may not be opened: not a process of this account
  gone,    // no such process (any more)
};

// A process opened by its number. While `hold` lives the process stays open, and Windows gives its
// number to no other process, even once it has ended.
struct OpenedProcess {
  ProcessAccount account = ProcessAccount::gone;
  std::shared_ptr<const void> hold;
};

// The one right the agent asks of a process it judges (PROCESS_QUERY_LIMITED_INFORMATION). It is enough
// to read the process's token, and Microsoft documents that a program may open the elevated programs
// of its own account with it, where the fuller query right is refused them.
inline constexpr std::uint32_t kQueryLimitedRight = 0x1000;

using ProcessOpener = std::function<OpenedProcess(std::uint32_t pid, std::uint32_t rights)>;

// Whether the system's table, read anew, still holds the socket with the same owner.
using SocketRecheck = std::function<bool(const OwnedSocket&)>;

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

// Whether `rows` hold `socket`: the same ends, the same owner.
bool tableHolds(std::span<const OwnedSocket> rows, const OwnedSocket& socket);

// The account of a socket's owner. Owner 0, or none in the table, is unknown; a process of another
// account, or one the agent may not even look at, is another account. The owner is opened first and
// held while the table is read again: a socket still there under the same number then belongs to the
// process held, as no other can have that number meanwhile. One gone by then is unknown: its owner may
// have ended and its number gone to a new process, which must not answer for it. No clock is
// compared: the system's clock may be set back (time sync, a resumed virtual machine) between a
// program's start and its sockets. A process of the system is another account for a client and the
// agent's own for a listener (`systemIsOwn`): a page served by the system's web server is the
// machine's own.
PeerAccount judgeOwner(const std::optional<OwnedSocket>& socket, const ProcessOpener& open,
                       const SocketRecheck& stillThere, bool systemIsOwn = false);

}  // namespace qf::platform
