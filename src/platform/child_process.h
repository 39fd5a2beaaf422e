#pragma once
// What each platform gives the one runProcess (process.cpp): a child program started on a strand, its
// kill, its output and its end, and the search path programs are found on.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/strand.hpp>
#include <memory>
#include <string>

#include "core/result.h"
#include "platform/process.h"

namespace qf::platform {

// A started child; touched only on the strand it was started on.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  // Ends the child and whatever it started, and closes its output; does nothing once it has ended.
  virtual void kill() = 0;
  // Reads its standard output (a call that captures it) to the end, keeping at most kOutputCap bytes.
  virtual boost::asio::awaitable<void> readOutput(std::string& output) = 0;
  // Waits for its end: its exit code, or an error when it was killed or its end could not be had.
  virtual boost::asio::awaitable<Result<int>> exitCode(const std::string& program) = 0;
};

// Starts the program at `path` (found by findOnPath) as `call` asks, watched on `strand`.
Result<std::shared_ptr<ChildProcess>> startChild(boost::asio::strand<boost::asio::any_io_executor> strand,
                                                 const std::string& path, const ProgramCall& call);

struct SearchPath {
  std::string directories;  // this process's PATH
  std::string name;         // how an error names it
};
SearchPath programSearchPath();

}  // namespace qf::platform
