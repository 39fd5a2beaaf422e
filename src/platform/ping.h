#pragma once
// One ICMP echo request to one IPv4 address, waiting at most 350 ms for the reply.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <string>

#include "core/cancel.h"
#include "core/result.h"

namespace qf::platform {

inline constexpr std::chrono::milliseconds kPingWait{350};

enum class PingMethod {
  EchoSocket,     // the system's echo interface in this process (an ICMP socket; IP Helper on Windows):
                  // no process start per address
  SystemCommand,  // the system's ping program found on the search path
};

// The faster way this process may use here: the echo socket when the system grants it to an
// unprivileged process, otherwise the system command. Should the socket be refused later, each
// ping falls back to the command.
PingMethod choosePingMethod();

// No error only when the echo reply arrived within the wait. A token that is already cancelled fails
// the call before anything is sent; cancelling during the wait ends it at once (a running program is
// killed). The address must be an IPv4 text; anything else is refused before anything is sent.
boost::asio::awaitable<Status> pingOnce(PingMethod method, CancelPtr cancel, std::string ip);

}  // namespace qf::platform
