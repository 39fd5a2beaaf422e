#include <algorithm>

#include "platform/arp.h"

namespace qf::platform {

bool macKnown(const Neighbour& n) {
  if (n.state == NeighbourState::Unresolved) return false;
  bool allZero = std::all_of(n.mac.begin(), n.mac.end(), [](auto b) { return b == 0x00; });
  bool broadcast = std::all_of(n.mac.begin(), n.mac.end(), [](auto b) { return b == 0xff; });
  return !allZero && !broadcast;
}

}  // namespace qf::platform
