#pragma once
// The agent's exit statuses, read by the supervisor that starts it again.
namespace qf {

// Any fatal line.
inline constexpr int kExitFatal = 1;
// The listener's port is kept by the system for itself: starting again at once would meet the same
// refusal until the reservation is lifted. (75 is the usual "temporary failure, try later".)
inline constexpr int kExitPortReserved = 75;

}  // namespace qf
