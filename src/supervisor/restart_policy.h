#pragma once
// When the supervisor starts the agent again after it has ended. A program that keeps ending at once
// (the port held by another program, a broken install) must not be started in a tight loop, yet an
// agent that ran well for a while and then ended should be back without delay worth noticing.
#include <chrono>

namespace qf::supervisor {

using Millis = std::chrono::milliseconds;

struct RestartPolicy {
  Millis firstDelay{1000};  // wait before the first restart of a series
  Millis maxDelay{30000};   // the wait doubles with each short run up to this
  Millis stableRun{60000};  // a run at least this long ends the series
  // The wait while another account's agent holds the port: on a PC with two signed-in sessions the port
  // is one for the whole machine, and it stays taken until the other user signs out.
  Millis heldElsewhereWait{300000};
  // The wait while Windows keeps the port for itself (a range reserved at boot by its NAT service): it
  // stays so until the reservation is lifted or the PC starts again.
  Millis reservedPortWait{300000};
};

// The waits of one supervisor: each call gives the wait before the next start, given how long the
// run that has just ended lasted.
class Backoff {
 public:
  explicit Backoff(RestartPolicy policy) : policy_(policy), next_(policy.firstDelay) {}
  Millis afterRun(Millis ranFor);

 private:
  RestartPolicy policy_;
  Millis next_;
};

}  // namespace qf::supervisor
