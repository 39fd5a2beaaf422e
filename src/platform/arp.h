#pragma once
// The system's IPv4 neighbour (ARP) table as rows: address, MAC and what the system says of the entry.
#include <array>
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <span>
#include <vector>

#include "core/ipv4.h"
#include "core/result.h"

namespace qf::platform {

using MacBytes = std::array<std::uint8_t, 6>;

enum class NeighbourState {
  Unresolved,  // still being resolved, or resolution failed: any MAC shown is not the host's now
  Resolved,    // learnt from an answer on the wire (also while the system checks it again)
  Permanent,   // set by hand or by the system, never expires
};

struct Neighbour {
  Ipv4 address;
  MacBytes mac{};
  NeighbourState state = NeighbourState::Resolved;

  bool operator==(const Neighbour&) const = default;
};

// An answer is on record: the entry is resolved or permanent, and its MAC is neither all zeros (what
// an unresolved entry shows) nor the broadcast address (the system's own entry for the broadcast).
bool macKnown(const Neighbour& n);

// The rows whose MAC is known, in the system's order: an address still being resolved, or that failed
// to resolve, is left out, so a host that is not there never looks like a device. An error when the
// table cannot be read.
boost::asio::awaitable<Result<std::vector<Neighbour>>> neighbourTable();

}  // namespace qf::platform
