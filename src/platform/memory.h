#pragma once
// The process's heap as the system sees it.

namespace qf::platform {

// Hands the free pages of the heap back to the system. Reading or importing the vendor table frees
// megabytes of parsing memory that the allocator would otherwise keep resident for the agent's life.
void releaseFreeMemory();

}  // namespace qf::platform
