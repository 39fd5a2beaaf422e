#pragma once
// How the owner of a loopback connection is found in the system's table of TCP connections, and what
// the agent makes of it. Kept free of Windows headers so the rules are tested everywhere.
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "platform/peer_account.h"

namespace qf::platform {

// One row of the table: a connection (or a listener, whose remote end is empty) and the process that
// owns it; 0 when no process does.
struct OwnedSocket {
  boost::asio::ip::tcp::endpoint local, remote;
  std::uint32_t ownerPid = 0;
};

// What the system tells of a process's account, measured against the agent's.
enum class ProcessAccount {
  same,
  other,
  denied,  // the process or its token may not be opened: not a process of this account
  gone,    // no such process (any more)
};

// The owner of the client's end: the row whose own end is the client's and whose far end is the
// agent's. The agent's end of the same connection is in the table too, the two ends swapped, owned by
// the agent itself.
std::optional<std::uint32_t> clientOwner(std::span<const OwnedSocket> rows,
                                         const boost::asio::ip::tcp::endpoint& agentEnd,
                                         const boost::asio::ip::tcp::endpoint& clientEnd);

// The process that listens on `at`, on that address or on every address of its family.
std::optional<std::uint32_t> listenerOwner(std::span<const OwnedSocket> listeners,
                                           const boost::asio::ip::tcp::endpoint& at);

// Owner 0, or none in the table, is unknown; a process of another account, or one the agent may not
// even look at, is another account.
PeerAccount judgeOwner(std::optional<std::uint32_t> pid,
                       const std::function<ProcessAccount(std::uint32_t)>& accountOf);

}  // namespace qf::platform
