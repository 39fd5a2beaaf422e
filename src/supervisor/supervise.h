#pragma once
// The supervisor's loop: start the program, wait for it to end, wait the back-off, start it again,
// until a stop is asked for. The system side (processes, the stop signal, the clock, the log) is
// behind `Supervised`, so the loop's decisions are the same on every platform and testable anywhere.
#include <cstdint>
#include <string>

#include "core/result.h"
#include "supervisor/restart_policy.h"

namespace qf::supervisor {

struct RunEnd {
  bool stopAsked = false;      // a stop was asked for while the program ran; it still runs
  std::uint32_t exitCode = 0;  // the program's exit code when it ended by itself
};

class Supervised {
 public:
  virtual ~Supervised() = default;
  // Starts the program; an error when it could not be started.
  virtual Status start() = 0;
  // Blocks until the started program ends or a stop is asked for.
  virtual RunEnd waitForEnd() = 0;
  // Ends the started program and waits until it has ended.
  virtual void kill() = 0;
  // Blocks for `delay` or until a stop is asked for; true when a stop was asked for.
  virtual bool waitForStop(Millis delay) = 0;
  // Monotonic time.
  virtual Millis now() = 0;
  // Whether a program of another account listens on the program's address (another session of the PC
  // runs its own agent); false when it is free, held by this account, or when it cannot be told.
  virtual bool portHeldByOtherAccount() = 0;
  // One line in the supervisor's log.
  virtual void note(const std::string& line) = 0;
};

// Returns once a stop has been asked for; the program is not running then.
void supervise(Supervised& system, const std::string& programName, RestartPolicy policy);

}  // namespace qf::supervisor
