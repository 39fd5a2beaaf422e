#pragma once
// One supervisor per user session. The running one owns a named mutex and watches a named stop event;
// a second supervisor finds the mutex taken and leaves, and the installer and uninstaller stop the
// running one through the event (by the names, whichever copy of the program they run).
#include <windows.h>

#include <optional>

#include "platform/windows/wide.h"

namespace qf::platform::win {

class SupervisorInstance {
 public:
  // The instance when no other supervisor of this session runs; nothing when one does.
  static std::optional<SupervisorInstance> claim();
  // Signalled once a stop has been asked for.
  HANDLE stopEvent() const { return stop_.get(); }

 private:
  Handle mutex_;
  Handle stop_;
};

// Asks the running supervisor to stop and waits until it has ended (its agent ends first). True when
// none runs or it ended within the time; false when it is still running after it.
bool stopRunningSupervisor(DWORD timeoutMs);

}  // namespace qf::platform::win
