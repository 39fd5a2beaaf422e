#pragma once
// Whether a refused bind met a port that Windows keeps for itself. With Hyper-V, WSL2, Docker Desktop or
// Windows Sandbox on, the NAT service reserves blocks of the dynamic port range at each boot (the
// "excluded port ranges"); a bind inside one fails with WSAEACCES although no program holds the port.
// The same error also comes from a program that holds the port for itself (SO_EXCLUSIVEADDRUSE, or any
// holder under Wine), so the listeners decide between the two. Kept free of Windows headers so the rule
// is tested everywhere.
#include <boost/system/error_code.hpp>
#include <optional>
#include <span>

#include "platform/windows/socket_owner_rules.h"

namespace qf::platform {

// True when the bind was refused for want of rights and the system's table of TCP sockets, every state
// of both families, has no socket whose own end is on the port: a listener, a connection or one winding
// down, of any account, on any address, makes the refusal the port's use, not a reservation. A table
// that could not be read (`sockets` empty) proves nothing, so no reservation is claimed then either:
// the advice to wait minutes and read the reserved ranges would send the user the wrong way.
bool reservedPortRefusal(const boost::system::error_code& bindError,
                         std::optional<std::span<const OwnedSocket>> sockets, unsigned short port);

}  // namespace qf::platform
