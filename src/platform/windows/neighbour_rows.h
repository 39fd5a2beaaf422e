#pragma once
// What IP Helper reports about neighbours and echo replies, reduced to the few fields that decide
// whether they count as evidence. Kept free of Windows headers so the rules are tested everywhere.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/arp.h"

namespace qf::platform {

// The values of the system's neighbour states, in its order.
enum class SystemNeighbourState : int { Unreachable, Incomplete, Probe, Delay, Stale, Reachable, Permanent };

struct NeighbourRow {
  bool ipv4 = true;
  std::array<std::uint8_t, 4> ip{};
  std::array<std::uint8_t, 32> mac{};
  std::size_t macLength = 0;
  SystemNeighbourState state = SystemNeighbourState::Reachable;
  bool unreachable = false;  // the row's own flag, set apart from its state
};

// The row of an IPv4 neighbour with a six-byte link-layer address; nothing for any other. Unreachable
// and incomplete entries, and any the system flags unreachable, are unresolved.
std::optional<Neighbour> neighbourOf(const NeighbourRow& row);

// The rows whose MAC is known (macKnown), in table order.
std::vector<Neighbour> knownNeighbours(std::span<const NeighbourRow> rows);

// The system's status for a reply that arrived.
inline constexpr unsigned long kEchoSuccess = 0;

struct EchoReplyRow {
  std::array<std::uint8_t, 4> from{};
  unsigned long status = 0;
};

// An echo counts only when a reply reports success and comes from the pinged address: an error
// report (such as "host unreachable" from our own address) is no answer.
bool answeredBy(std::span<const EchoReplyRow> replies, const std::array<std::uint8_t, 4>& target);

}  // namespace qf::platform
