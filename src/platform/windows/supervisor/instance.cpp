#include "platform/windows/supervisor/instance.h"

namespace qf::platform::win {

namespace {

// "Local\": the names are per logon session, so each user who is logged on has a supervisor.
constexpr const wchar_t* kMutexName = L"Local\\Quillfen.NetworkAgent.Supervisor";
constexpr const wchar_t* kStopName = L"Local\\Quillfen.NetworkAgent.Supervisor.Stop";

bool owned(DWORD wait) {
  // An abandoned mutex is one whose supervisor died without releasing it: it is ours now all the same.
  return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

}  // namespace

std::optional<SupervisorInstance> SupervisorInstance::claim() {
  SupervisorInstance self;
  self.mutex_ = Handle(::CreateMutexW(nullptr, FALSE, kMutexName));
  if (!self.mutex_ || !owned(::WaitForSingleObject(self.mutex_.get(), 0))) return std::nullopt;
  self.stop_ = Handle(::CreateEventW(nullptr, TRUE, FALSE, kStopName));
  if (!self.stop_) return std::nullopt;
  // The event outlives a stopped supervisor while the one who stopped it still holds it, set.
  ::ResetEvent(self.stop_.get());
  return self;
}

bool stopRunningSupervisor(DWORD timeoutMs) {
  Handle stop(::OpenEventW(EVENT_MODIFY_STATE, FALSE, kStopName));
  if (!stop) return true;
  Handle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, kMutexName));
  if (!mutex) return true;
  ::SetEvent(stop.get());
  if (!owned(::WaitForSingleObject(mutex.get(), timeoutMs))) return false;
  ::ReleaseMutex(mutex.get());
  return true;
}

}  // namespace qf::platform::win
