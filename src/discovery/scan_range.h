#pragma once
// Which address ranges a scan may cover, and how the addresses of a range are listed. Stateless; safe
// to call from any task.
#include <string_view>
#include <vector>

#include "core/ipv4.h"
#include "core/result.h"

namespace qf {

// True when the range is a private IPv4 range written in dotted form with a prefix of 24 to 30.
bool safePrivateCIDR(std::string_view cidr);
// The IPv4 range of at most 256 addresses a text names; the reader's error for text that is no
// range, "reseau trop large" for any other.
Result<Ipv4Range> sweepRange(std::string_view cidr);
// The host addresses of a range of at most 256 addresses, ascending, without the network and
// broadcast addresses; none for a wider range.
std::vector<Ipv4> hostsOf(const Ipv4Range& range);

}  // namespace qf
