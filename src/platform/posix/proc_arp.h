#pragma once
// The kernel's /proc/net/arp listing as neighbour rows.
#include <string_view>
#include <vector>

#include "platform/arp.h"

namespace qf::platform {

// One row per line that names an IPv4 address in dotted decimal, flags in hexadecimal and a six-byte
// MAC ("IP address, HW type, Flags, HW address, ..."); the header, and any line of another shape or
// with another kind of hardware address, give none. The kernel lists addresses still being resolved,
// and those that failed, without the complete flag (and often with the all-zero MAC, sometimes the
// last MAC it knew): they are unresolved. The permanent flag marks a permanent entry.
std::vector<Neighbour> procArpRows(std::string_view procNetArp);

}  // namespace qf::platform
