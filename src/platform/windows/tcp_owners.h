#pragma once
// The system's tables of TCP sockets with the process that owns each, and what the system tells of a
// process.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows/socket_owner_rules.h"

namespace qf::platform::win {

enum class TcpSockets { connections, listeners };

// The table of one family; empty when the system does not give it.
std::vector<OwnedSocket> ownedSockets(bool ipv6, TcpSockets which);

// Every socket of one family in every state (listening, connected, winding down), whoever owns it;
// nothing when the system does not give the table.
std::optional<std::vector<OwnedSocket>> allSockets(bool ipv6);

// Whether the table, read now, still holds the socket with the same owner.
bool stillInTable(const OwnedSocket& socket, TcpSockets which);

// Opens the process with `rights` and tells its account against this one's; the process stays open
// while the result's hold lives.
OpenedProcess openProcess(std::uint32_t pid, std::uint32_t rights);

// The file name of the process's program ("firefox.exe"), or "pid N" when the system does not tell it.
std::string programName(std::uint32_t pid);

}  // namespace qf::platform::win
