#pragma once
// Reverse DNS through the system resolver (its hosts file, its DNS servers, its cache).
#include <string>
#include <vector>

#include "core/result.h"

namespace qf::platform {

// The names registered for the address, as the resolver gives them; an error when it has none or
// the lookup fails. Blocking: run it on a pool meant for blocking work.
Result<std::vector<std::string>> reverseLookup(const std::string& ip);

}  // namespace qf::platform
