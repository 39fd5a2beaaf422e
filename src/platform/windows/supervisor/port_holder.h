#pragma once
// Who holds the agent's address: on a PC with two signed-in sessions, the first user's agent holds the
// port for the whole machine.
#include <boost/asio/ip/tcp.hpp>

namespace qf::platform::win {

// True when a process of another account listens on `at` (or on every address of its family with that
// port); false when none does, when it is this account's, or when the owner cannot be found.
bool portHeldByOtherAccount(const boost::asio::ip::tcp::endpoint& at);

}  // namespace qf::platform::win
