#pragma once
// The kernel's /proc/net/arp listing, reduced to the entries that carry a resolved MAC.
#include <string>
#include <string_view>

namespace qf::platform {

// Keeps each line whose flags mark the entry complete and whose MAC is not all zeros. The kernel
// lists addresses still being resolved, and those that failed, with flags 0x0 (and often the
// all-zero MAC, sometimes the last MAC it knew): those lines are dropped. The header goes too.
std::string completeArpEntries(std::string_view procNetArp);

}  // namespace qf::platform
