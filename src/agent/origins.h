#pragma once
#include <set>
#include <string>

namespace qf {

// The product's web site (both https origins) and the loopback origins without a port: the exact
// origins the request guard admits besides any loopback origin with a port.
std::set<std::string> allowedOrigins();

}  // namespace qf
