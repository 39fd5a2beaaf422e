#include "supervisor/supervise.h"

#include <algorithm>
#include <cstdio>

#include "core/exit_status.h"

namespace qf::supervisor {

namespace {

std::string seconds(Millis d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", double(d.count()) / 1000.0);
  return text;
}

// Why the program cannot have its port for a while, whatever the back-off says.
enum class PortBlocked { no, heldElsewhere, reserved };

// Said once when a stretch of such runs begins.
std::string blockedNote(PortBlocked why, const std::string& programName, const RestartPolicy& policy) {
  if (why == PortBlocked::reserved)
    return "the port of " + programName +
           " is reserved by Windows (an excluded port range: netsh int ipv4 show excludedportrange "
           "protocol=tcp); trying again every " +
           seconds(policy.reservedPortWait);
  return "the port of " + programName +
         " is held by another account (another session of this PC runs its own agent); trying again every " +
         seconds(policy.heldElsewhereWait);
}

Millis blockedWait(PortBlocked why, const RestartPolicy& policy) {
  switch (why) {
    case PortBlocked::reserved:
      return policy.reservedPortWait;
    case PortBlocked::heldElsewhere:
      return policy.heldElsewhereWait;
    case PortBlocked::no:
      break;
  }
  return Millis{0};
}

}  // namespace

void supervise(Supervised& system, const std::string& programName, RestartPolicy policy) {
  Backoff backoff(policy);
  PortBlocked said = PortBlocked::no;  // the cause said in the log already
  while (true) {
    Millis started = system.now();
    std::string how;
    bool reserved = false;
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
      reserved = end.exitCode == std::uint32_t(kExitPortReserved);
    }
    Millis ranFor = system.now() - started;
    Millis delay = backoff.afterRun(ranFor);
    PortBlocked blocked = PortBlocked::no;
    if (reserved)
      blocked = PortBlocked::reserved;
    else if (system.portHeldByOtherAccount())
      blocked = PortBlocked::heldElsewhere;
    if (blocked != PortBlocked::no && blocked != said) system.note(blockedNote(blocked, programName, policy));
    delay = std::max(delay, blockedWait(blocked, policy));
    said = blocked;
    system.note(how + " after " + seconds(ranFor) + "; next start in " + seconds(delay));
    if (system.waitForStop(delay)) {
      system.note("stop asked");
      return;
    }
  }
}

}  // namespace qf::supervisor
