#pragma once
// Reading of an ARP listing (Windows "arp -a", or a Linux neighbour listing): every address paired
// with the first MAC-like token after it on the same line.
#include <string_view>
#include <vector>

#include "discovery/sources.h"

namespace qf {

struct ArpPair {
  std::string_view ip;   // one to three ASCII digits, a dot, ... four times; octets are not range-checked
  std::string_view mac;  // two hex digits, then five times ':' or '-' and two hex digits, either case
};

// The pairs from left to right, never overlapping. At each place, the leftmost address that has a MAC
// token after it on its line wins; its octets take as many digits as still leave such a token; it is
// paired with the nearest token; the search goes on after that token. CR is an ordinary character.
// Runs in time linear in the text.
std::vector<ArpPair> findArpPairs(std::string_view text);

// Address -> MAC in normal form, without the broadcast or the all-zero MAC; a later pair for the same
// address wins.
ArpMap arpMapFromText(std::string_view text);

}  // namespace qf
