#include "platform/memory.h"

namespace qf::platform {

// Nothing to do: the Windows heap decommits large free blocks on its own, and the low-fragmentation
// heap keeps its small blocks whatever it is asked.
void releaseFreeMemory() {}

}  // namespace qf::platform
