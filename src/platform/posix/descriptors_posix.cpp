#include <sys/resource.h>

#include "platform/descriptors.h"

namespace qf::platform {

// A desktop session usually starts programs with a soft limit of 1024 and a hard one far above it:
// 1024 is a few hundred idle connections away, and a process that is out of descriptors cannot
// accept even the request that would find out what is wrong.
std::size_t raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur != limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // An unlimited hard limit is refused (the kernel caps it): the old limit then stays.
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? 0 : std::size_t(limit.rlim_cur);
}

}  // namespace qf::platform
