#include "core/log.h"

#include <cstdlib>
#include <string>

#include "core/standard_error.h"
#include "core/wall_time.h"

namespace qf {

void logLine(std::string_view message) {
  std::string line = formatDateTime(WallTime::now(), '/', ' ');
  line += ' ';
  line.append(message);
  line += '\n';
  platform::writeStandardError(line);
}

void fatal(std::string_view message, int exitStatus) {
  logLine(message);
  std::_Exit(exitStatus);
}

}  // namespace qf
