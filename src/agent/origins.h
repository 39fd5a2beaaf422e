#pragma once
#include <set>
#include <string>

namespace qf {

// The product's web site (both https origins): the exact origins the request guard admits besides the
// local pages of the agent's own account (agent/local_pages.h).
std::set<std::string> allowedOrigins();

}  // namespace qf
