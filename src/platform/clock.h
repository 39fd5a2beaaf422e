#pragma once
#include <chrono>
#include <ctime>

namespace qf::platform {

// The offset of the machine's local time zone from UTC at the given instant.
std::chrono::seconds localUtcOffset(std::time_t when);

}  // namespace qf::platform
