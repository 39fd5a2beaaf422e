#pragma once
// Where the log's lines go. Declared here, below the platform layer, and defined by each platform (as
// the clock is), so that the log includes nothing above it.
#include <string_view>

namespace qf::platform {

// Writes UTF-8 text to standard error and flushes it. On Windows a console is given the text as
// characters, so that it reads right whatever the console's code page; a file or pipe (the supervisor's
// log) gets the UTF-8 bytes.
void writeStandardError(std::string_view utf8);

}  // namespace qf::platform
