#pragma once
// The neighbour table's rows as the scan reads them.
#include <span>

#include "discovery/sources.h"
#include "platform/arp.h"

namespace qf {

// Address -> MAC in normal form (upper-case hexadecimal, colons); a later row for the same address wins.
ArpMap arpMapOf(std::span<const platform::Neighbour> rows);

}  // namespace qf
