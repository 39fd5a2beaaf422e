#pragma once
// The one thing the ground floor needs from the operating system. It is declared here, below the
// platform layer, and each platform defines it, so that wall time and the log include nothing above them.
#include <chrono>
#include <ctime>

namespace qf::platform {

// The offset of the machine's local time zone from UTC at the given instant.
std::chrono::seconds localUtcOffset(std::time_t when);

}  // namespace qf::platform
