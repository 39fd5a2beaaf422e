#include <time.h>

#include "core/clock.h"

namespace qf::platform {

std::chrono::seconds localUtcOffset(std::time_t when) {
  struct tm tm {};
  localtime_r(&when, &tm);
  return std::chrono::seconds(tm.tm_gmtoff);
}

}  // namespace qf::platform
