#pragma once
#include <set>
#include <string>

#include "agent/agent.h"
#include "http/http_types.h"
#include "http/server.h"

namespace qf {

// The product's web site (both https origins) and the loopback origins without a port.
std::set<std::string> allowedOrigins();

// The router with the agent's six routes, behind the request guard: the handler the server runs.
Handler makeAgentHandler(Agent& agent, std::set<std::string> allowedOrigins);

// The server's settings: the fixed time-outs and limits, and a cap on connections that leaves
// descriptors for scans and files, given the process's descriptor limit (0: none).
ServerOptions serverOptions(std::size_t descriptorLimit);

// Raises the process's descriptor limit as far as it may go, and gives the server's settings for it.
ServerOptions serverOptionsForThisProcess();

}  // namespace qf
