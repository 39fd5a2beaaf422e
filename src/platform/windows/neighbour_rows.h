#pragma once
// What IP Helper reports about neighbours and echo replies, reduced to the few fields that decide
// whether they count as evidence. Kept free of Windows headers so the rules are tested everywhere.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace qf::platform {

// The values of the system's neighbour states, in its order.
enum class NeighbourState : int { Unreachable, Incomplete, Probe, Delay, Stale, Reachable, Permanent };

struct NeighbourRow {
  bool ipv4 = true;
  std::array<std::uint8_t, 4> ip{};
  std::array<std::uint8_t, 32> mac{};
  std::size_t macLength = 0;
  NeighbourState state = NeighbourState::Reachable;
  bool unreachable = false;  // the row's own flag, set apart from its state
};

// The IPv4 rows that name a real link-layer address (six bytes, not all zero, not broadcast) and that
// the system does not mark unreachable or still resolving, as "address MAC" lines in table order:
// the same text an "arp -a" listing gives the portable reader, so a later row wins there too.
std::string neighbourListing(std::span<const NeighbourRow> rows);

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
