#pragma once
// How the server's listening socket claims its address.
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace qf::platform {

// Sets, on an open acceptor before bind, the options that make the address the agent's alone: a
// second agent must fail to bind rather than share the port and rewrite the same files from its own
// memory.
void claimListenAddress(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& ec);

// Whether opening a listener on `at` failed with `error` because the system keeps the port for itself
// (on Windows, a reserved range), a refusal that lasts until the reservation is lifted.
bool portReservedBySystem(const boost::asio::ip::tcp::endpoint& at, const boost::system::error_code& error);

}  // namespace qf::platform
