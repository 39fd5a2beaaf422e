#pragma once
// The request guard in front of the router: admits browser pages by their Origin, adds the CORS and
// common headers, answers preflight requests, and refuses requests addressed to any host name other
// than the agent's own loopback address (a DNS-rebinding page would otherwise reach it).
#include <set>
#include <string>

#include "http/http_types.h"

namespace qf {

bool originAdmitted(const std::set<std::string>& allowed, const std::string& origin);
bool hostAdmitted(const std::string& host);

// `allowed` holds the exact origins admitted besides any loopback origin with a port.
Handler security(std::set<std::string> allowed, Handler next);

}  // namespace qf
