#pragma once
// Reading of the "arp -a" listing, where the system command is the source of the neighbour table:
// every address paired with the first MAC-like token after it on the same line.
#include <string_view>
#include <vector>

#include "platform/arp.h"

namespace qf::platform {

struct ArpPair {
  std::string_view ip;   // one to three ASCII digits, a dot, ... four times; octets are not range-checked
  std::string_view mac;  // two hex digits, then five times ':' or '-' and two hex digits, either case
};

// The pairs from left to right, never overlapping. At each place, the leftmost address that has a MAC
// token after it on its line wins; its octets take as many digits as still leave such a token; it is
// paired with the nearest token; the search goes on after that token. CR is an ordinary character.
// Runs in time linear in the text.
std::vector<ArpPair> findArpPairs(std::string_view text);

// The pairs whose address is strict dotted decimal, as rows in listing order; an all-zero MAC marks
// the row unresolved. The listing's entry type (dynamic, static) is not read: its words depend on the
// system's language.
std::vector<Neighbour> neighboursFromArpText(std::string_view text);

}  // namespace qf::platform
