#include "supervisor/supervise.h"

#include <algorithm>
#include <cstdio>

namespace qf::supervisor {

namespace {

std::string seconds(Millis d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", double(d.count()) / 1000.0);
  return text;
}

}  // namespace

void supervise(Supervised& system, const std::string& programName, RestartPolicy policy) {
  Backoff backoff(policy);
  bool heldElsewhere = false;  // said in the log already
  while (true) {
    Millis started = system.now();
    std::string how;
    if (auto st = system.start(); !st.ok()) {
      how = "could not start " + programName + ": " + st.error().text;
    } else {
      RunEnd end = system.waitForEnd();
      if (end.stopAsked) {
        system.kill();
        system.note("stop asked: " + programName + " ended");
        return;
      }
      how = programName + " ended with exit code " + std::to_string(end.exitCode);
    }
    Millis ranFor = system.now() - started;
    Millis delay = backoff.afterRun(ranFor);
    if (system.portHeldByOtherAccount()) {
      if (!heldElsewhere)
        system.note("the port of " + programName +
                    " is held by another account (another session of this PC runs its own agent); trying "
                    "again every " +
                    seconds(policy.heldElsewhereWait));
      heldElsewhere = true;
      delay = std::max(delay, policy.heldElsewhereWait);
    } else {
      heldElsewhere = false;
    }
    system.note(how + " after " + seconds(ranFor) + "; next start in " + seconds(delay));
    if (system.waitForStop(delay)) {
      system.note("stop asked");
      return;
    }
  }
}

}  // namespace qf::supervisor
