#include <time.h>

#include "core/clock.h"

namespace qf::platform {

std::chrono::seconds localUtcOffset(std::time_t when) {
  // The CRT's tm has no offset field: the local calendar time read back as if it were UTC differs
  // from the instant by exactly the offset in force then.
  struct tm local {};
  if (::localtime_s(&local, &when) != 0) return std::chrono::seconds(0);
  std::time_t asUtc = ::_mkgmtime(&local);
  if (asUtc == -1) return std::chrono::seconds(0);
  return std::chrono::seconds(asUtc - when);
}

}  // namespace qf::platform
