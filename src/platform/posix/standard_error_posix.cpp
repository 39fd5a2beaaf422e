#include <cstdio>

#include "core/standard_error.h"

namespace qf::platform {

void writeStandardError(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

}  // namespace qf::platform
