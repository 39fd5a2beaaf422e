#pragma once
// The one-string command line a Windows program receives, built so that the C runtime's parser (and
// CommandLineToArgvW) hands the program exactly these arguments: no argument can split into two,
// merge with the next or add a switch. Plain string work, so it is built and tested everywhere.
#include <string>
#include <string_view>
#include <vector>

namespace qf::platform {

std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& args);

}  // namespace qf::platform
