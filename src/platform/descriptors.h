#pragma once
// How many files and sockets the process may hold open at once.
#include <cstddef>

namespace qf::platform {

// Raises the process's own limit on open descriptors to the most it is allowed, and gives the limit
// it then has; 0 when the system sets no per-process limit worth the name (Windows).
std::size_t raiseDescriptorLimit();

}  // namespace qf::platform
