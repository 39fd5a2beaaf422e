#pragma once
// How the agent's server is set up: its connection budget and which local clients it admits.
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>

#include "http/server.h"

namespace qf {

// The server's settings: the fixed time-outs and limits, and a cap on connections that leaves
// descriptors for scans and files, given the process's descriptor limit (0: none).
ServerOptions serverOptions(std::size_t descriptorLimit);

// Whether a client belongs to the agent's own account (the account that owns the client's socket, found
// from the connection's two ends), by the platform's rule for a client whose owner cannot be found.
bool ownAccountAdmitted(const boost::asio::ip::tcp::endpoint& local,
                        const boost::asio::ip::tcp::endpoint& remote);

// Raises the process's descriptor limit as far as it may go, and gives the server's settings for it:
// with the account check, unless the platform admits every local client.
ServerOptions serverOptionsForThisProcess();

}  // namespace qf
