#pragma once
// The supervised program: started with no console window, inside a job object that ends it when the
// supervisor ends, however that happens.
#include <windows.h>

#include <optional>
#include <string>

#include "core/result.h"
#include "platform/windows/wide.h"

namespace qf::platform::win {

class JobChild {
 public:
  JobChild(std::wstring program, std::wstring workingDir)
      : program_(std::move(program)), workingDir_(std::move(workingDir)) {}
  // Starts the program with its standard output and error on `output` (the null device when empty).
  Status start(HANDLE output);
  // Blocks until the program ends, giving its exit code, or until `other` is signalled, giving nothing.
  std::optional<DWORD> waitForEndOr(HANDLE other);
  // Ends the program and waits a little for it to be gone.
  void kill();
  // Asks the agent to end through the named event it watches (it may have a label to save first),
  // waits up to `graceMs` for it to be gone, then ends whatever is left as kill() does.
  void endGently(DWORD graceMs);

 private:
  std::wstring program_, workingDir_;
  Handle job_, process_;
};

}  // namespace qf::platform::win
