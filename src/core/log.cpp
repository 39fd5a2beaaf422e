#include "core/log.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/wall_time.h"

namespace qf {

void logLine(std::string_view message) {
  std::string line = formatDateTime(WallTime::now(), '/', ' ');
  line += ' ';
  line.append(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void fatal(std::string_view message) {
  logLine(message);
  std::_Exit(1);
}

}  // namespace qf
