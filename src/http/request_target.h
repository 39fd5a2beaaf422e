#pragma once
// The request-target as the router sees it: the decoded path and the raw query.
#include <string>
#include <string_view>

namespace qf {

// Splits the request-target into its decoded path and raw query; false when it cannot be read (no
// leading slash once an absolute form's scheme and authority are dropped, or a broken %-escape).
bool splitTarget(std::string_view target, std::string& path, std::string& query);

}  // namespace qf
