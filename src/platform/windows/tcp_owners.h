#pragma once
// The system's tables of TCP sockets with the process that owns each, and the account of a process.
#include <cstdint>
#include <vector>

#include "platform/windows/socket_owner_rules.h"

namespace qf::platform::win {

enum class TcpSockets { connections, listeners };

// The table of one family; empty when the system does not give it.
std::vector<OwnedSocket> ownedSockets(bool ipv6, TcpSockets which);

// Whether the process runs as the same user as this one.
ProcessAccount accountOf(std::uint32_t pid);

}  // namespace qf::platform::win
