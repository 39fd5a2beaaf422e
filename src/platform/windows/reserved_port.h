#pragma once
// Whether a refused bind met a port that Windows keeps for itself. With Hyper-V, WSL2, Docker Desktop or
// Windows Sandbox on, the NAT service reserves blocks of the dynamic port range at each boot (the
// "excluded port ranges"); a bind inside one fails with WSAEACCES although no program holds the port.
// The same error also comes from a program that holds the port for itself (SO_EXCLUSIVEADDRUSE, or any
// holder under Wine), so the listeners decide between the two. Kept free of Windows headers so the rule
// is tested everywhere.
#include <boost/system/error_code.hpp>
#include <span>

#include "platform/windows/socket_owner_rules.h"

namespace qf::platform {

// True when the bind was refused for want of rights and no socket of either family listens on the
// port, on any address: an IPv6 socket on every address may hold the IPv4 port too, and a program on
// another address of the port is a cause likelier than a reservation.
bool reservedPortRefusal(const boost::system::error_code& bindError, std::span<const OwnedSocket> listeners,
                         unsigned short port);

}  // namespace qf::platform
