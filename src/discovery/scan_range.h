#pragma once
// Which address ranges a scan may cover, and how the addresses of a range are listed, tested and
// ordered. Stateless; safe to call from any task.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace qf {

// True when the range is a private IPv4 range written in dotted form with a prefix of 24 to 30.
bool safePrivateCIDR(std::string_view cidr);
// The host addresses of an IPv4 range of at most 256 addresses, ascending, without the network and
// broadcast addresses; the reader's error for text that is no range, "reseau trop large" otherwise.
Result<std::vector<std::string>> hostsForCIDR(std::string_view cidr);
// True when the address lies inside the range (same family, equal on every masked bit).
bool ipInCIDR(std::string_view ip, std::string_view cidr);
// Numeric order between IPv4 texts (also IPv4-mapped ones), byte order of the texts otherwise.
bool ipLess(std::string_view a, std::string_view b);

}  // namespace qf
