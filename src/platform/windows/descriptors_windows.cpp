#include "platform/descriptors.h"

namespace qf::platform {

// Sockets are handles, and a process may hold millions of them.
std::size_t raiseDescriptorLimit() {
  return 0;
}

}  // namespace qf::platform
