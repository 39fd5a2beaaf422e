#include "discovery/arp_map.h"

#include <cstdio>

namespace qf {

ArpMap arpMapOf(std::span<const platform::Neighbour> rows) {
  ArpMap map;
  for (const auto& row : rows) {
    const auto& m = row.mac;
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    map[row.address] = text;
  }
  return map;
}

}  // namespace qf
