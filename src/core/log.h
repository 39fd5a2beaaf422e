#pragma once
#include <string_view>

#include "core/exit_status.h"

namespace qf {

// One line of UTF-8 text on standard error, prefixed with the local date and time
// ("2006/01/02 15:04:05 ").
void logLine(std::string_view message);
// The fatal line: logs the message and ends the process with the exit status.
[[noreturn]] void fatal(std::string_view message, int exitStatus = kExitFatal);

}  // namespace qf
