#include "core/log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/clock.h"

namespace qf {

void logLine(std::string_view message) {
  using namespace std::chrono;
  auto now = system_clock::now();
  auto local = floor<seconds>(now) + platform::localUtcOffset(system_clock::to_time_t(now));
  auto day = floor<days>(local);
  year_month_day ymd{day};
  hh_mm_ss hms{local - day};
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%04d/%02u/%02u %02d:%02d:%02d ", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                int(hms.minutes().count()), int(hms.seconds().count()));
  std::string line = prefix;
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
