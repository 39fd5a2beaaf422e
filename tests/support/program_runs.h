#pragma once
// The process runner's tests on both platforms: one call run to its end, and a cancellation that comes
// from another thread once the program has shown that it runs.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/cancel.h"
#include "core/result.h"
#include "platform/process.h"

namespace qf::test {

// One call on a private event loop run by `threads` threads.
Result<platform::ProcessOutcome> runProgram(platform::ProgramCall call, CancelPtr cancel = nullptr,
                                            int threads = 1);

// Cancels `cancel` from a thread of its own once `marker` exists (the program runs, so the cancellation
// must kill it rather than prevent it), or once `limit` has passed without it.
class CancelOnceMarked {
 public:
  CancelOnceMarked(CancelPtr cancel, std::string marker, std::chrono::milliseconds limit);
  ~CancelOnceMarked();
  CancelOnceMarked(const CancelOnceMarked&) = delete;
  CancelOnceMarked& operator=(const CancelOnceMarked&) = delete;
  // Waits for the cancellation; whether the marker had appeared by then.
  bool markerSeen();

 private:
  std::atomic<bool> seen_{false};
  std::thread thread_;
};

}  // namespace qf::test
