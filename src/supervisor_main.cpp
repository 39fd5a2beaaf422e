// The Windows supervisor (a GUI-subsystem program, so no console window): started at logon, it keeps
// quillfen-agent.exe, which lies beside it, running. "--stop" asks a running supervisor to stop
// instead; the installer and the uninstaller use it.
#include <windows.h>

#include <cwchar>
#include <string>

#include "platform/windows/supervisor/instance.h"
#include "platform/windows/supervisor/job_child.h"
#include "platform/windows/supervisor/log_file.h"
#include "platform/windows/supervisor/port_holder.h"
#include "platform/windows/supervisor/shutdown_order.h"
#include "supervisor/supervise.h"

namespace {

using namespace qf;
using namespace qf::platform::win;
using qf::supervisor::Millis;

constexpr ULONGLONG kLogLimit = 1024 * 1024;
constexpr DWORD kStopTimeoutMs = 20000;
// How long a stopped agent may take to save a label still waiting for its retry before its job is closed.
constexpr DWORD kAgentEndGraceMs = 5000;
// The agent's fixed port, on 127.0.0.1.
constexpr unsigned short kAgentPort = 51337;

class WindowsSystem : public supervisor::Supervised {
 public:
  WindowsSystem(JobChild& child, const LogFile& log, HANDLE stop) : child_(child), log_(log), stop_(stop) {}

  Status start() override {
    log_.rotateIfLarger(kLogLimit);
    Handle output = log_.openForChild();
    return child_.start(output.get());
  }
  supervisor::RunEnd waitForEnd() override {
    auto code = child_.waitForEndOr(stop_);
    if (!code) return {true, 0};
    return {false, *code};
  }
  void kill() override { child_.endGently(kAgentEndGraceMs); }
  bool waitForStop(Millis delay) override {
    return ::WaitForSingleObject(stop_, DWORD(delay.count())) != WAIT_TIMEOUT;
  }
  bool portHeldByOtherAccount() override {
    return platform::win::portHeldByOtherAccount({boost::asio::ip::address_v4::loopback(), kAgentPort});
  }
  Millis now() override { return Millis(::GetTickCount64()); }
  void note(const std::string& line) override { log_.writeLine(line); }

 private:
  JobChild& child_;
  const LogFile& log_;
  HANDLE stop_;
};

std::wstring ownFolder() {
  std::wstring path(32768, L'\0');
  DWORD n = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
  path.resize(n);
  return path.substr(0, path.find_last_of(L'\\'));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
  if (std::wcscmp(commandLine, L"--stop") == 0) return stopRunningSupervisor(kStopTimeoutMs) ? 0 : 1;
  if (*commandLine) return 2;
  auto instance = SupervisorInstance::claim();
  if (!instance) return 0;  // one runs already: it keeps the agent
  std::wstring folder = ownFolder();
  JobChild child(folder + L"\\quillfen-agent.exe", folder);
  LogFile log(defaultLogPath());
  log.writeLine(endAfterTheAgent());
  WindowsSystem system(child, log, instance->stopEvent());
  supervisor::supervise(system, "quillfen-agent.exe", supervisor::RestartPolicy{});
  return 0;
}
