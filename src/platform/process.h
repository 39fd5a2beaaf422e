#pragma once
// Runs an external program for the neighbour sources: found on the executable search path only,
// with no console of its own, killable at once and never allowed to run without bound.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel.h"
#include "core/result.h"

namespace qf::platform {

struct ProgramCall {
  std::string program;  // a bare name, looked up on the search path
  std::vector<std::string> args;
  bool captureOutput = false;              // standard output is kept; otherwise it goes to the null device
  std::chrono::milliseconds limit{10000};  // the program is killed once it has run this long
};

struct ProcessOutcome {
  int exitCode = -1;
  std::string output;  // standard output when captured
};

// An error when the program is not found, cannot start, is killed (cancelled or over its limit) or
// ends by a signal; otherwise its exit code and captured output. Standard input and standard error
// are the null device. A token that is already cancelled fails the call before anything starts.
boost::asio::awaitable<Result<ProcessOutcome>> runProcess(ProgramCall call, CancelPtr cancel);

// The full path of the program named `name` in the directories of `searchPath` (the PATH syntax of
// the platform). Directories given relatively, and so the working directory, are never searched;
// a name with a directory part is refused.
std::optional<std::string> findOnPath(std::string_view name, std::string_view searchPath);

}  // namespace qf::platform
