#include <malloc.h>

#include "platform/memory.h"

namespace qf::platform {

void releaseFreeMemory() {
  // Also gives back free pages in the middle of the heap, not only at its top.
  ::malloc_trim(0);
}

}  // namespace qf::platform
