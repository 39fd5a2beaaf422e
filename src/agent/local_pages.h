#pragma once
// Which pages of this machine may call the agent. Every account of the PC can serve a page on a
// loopback port, and any web site can send the user's browser there: a page is only as trusted as the
// account whose program serves it.
#include <span>

#include "http/guard.h"
#include "platform/peer_account.h"

namespace qf {

// Given the owners of the sockets listening where the page is served: admitted when something
// listens there and every listener is the agent's own account (an owner the system cannot tell counts
// as the platform says, `unknownAdmitted`). On the agent's own port (its own page) only another
// account's listener refuses: the port is the agent's, whoever else may hold its other address.
bool localPageAdmitted(const LocalPage& page, std::span<const platform::SocketOwner> listeners,
                       bool unknownAdmitted);

// The request guard's check for this process: looks the listeners up, and logs a refusal by another
// account's program.
LocalPageCheck localPageCheck();

}  // namespace qf
