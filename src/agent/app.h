#pragma once
#include <set>
#include <string>

#include "agent/agent.h"
#include "http/http_types.h"

namespace qf {

// The product's web site (both https origins) and the loopback origins without a port.
std::set<std::string> allowedOrigins();

// The router with the agent's six routes, behind the request guard: the handler the server runs.
Handler makeAgentHandler(Agent& agent, std::set<std::string> allowedOrigins);

}  // namespace qf
