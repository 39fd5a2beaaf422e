#pragma once
#include <set>
#include <string>

#include "agent/agent.h"
#include "http/http_types.h"

namespace qf {

// The router with the agent's six routes and their methods, behind the request guard (the given origins,
// and the local pages of the agent's own account): the handler the server runs.
Handler makeAgentHandler(Agent& agent, std::set<std::string> allowedOrigins);

}  // namespace qf
