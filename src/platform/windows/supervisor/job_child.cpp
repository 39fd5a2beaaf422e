#include "platform/windows/supervisor/job_child.h"

#include "platform/windows/end_request.h"

namespace qf::platform::win {

namespace {

Result<Handle> makeJob() {
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return Error{lastError("create job")};
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // Kill on close: the agent ends with the supervisor, even a supervisor that is killed. Silent
  // breakaway: what the agent starts (with jobs of its own) stays outside this job.
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
    return Error{lastError("set job limits")};
  return job;
}

Handle openNullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return Handle(
      ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
}

}  // namespace

Status JobChild::start(HANDLE output) {
  auto job = makeJob();
  if (!job) return job.error();
  Handle input = openNullDevice(GENERIC_READ), nullOutput;
  if (!output) {
    nullOutput = openNullDevice(GENERIC_WRITE);
    output = nullOutput.get();
  }
  STARTUPINFOW info{};
  info.cb = sizeof info;
  info.dwFlags = STARTF_USESTDHANDLES;
  info.hStdInput = input.get();
  info.hStdOutput = output;
  info.hStdError = output;
  std::wstring commandLine = L"\"" + program_ + L"\"";
  PROCESS_INFORMATION pi{};
  // The supervisor has one thread and no inheritable handles but these, so inheriting is safe here.
  if (!::CreateProcessW(program_.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, workingDir_.c_str(), &info, &pi))
    return Error{lastError("start")};
  Handle process(pi.hProcess), thread(pi.hThread);
  if (!::AssignProcessToJobObject(job->get(), process.get())) {
    auto error = lastError("job");
    ::TerminateProcess(process.get(), 1);
    return Error{error};
  }
  ::ResumeThread(thread.get());
  job_ = std::move(*job);
  process_ = std::move(process);
  return ok();
}

std::optional<DWORD> JobChild::waitForEndOr(HANDLE other) {
  HANDLE handles[] = {process_.get(), other};
  if (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  ::GetExitCodeProcess(process_.get(), &code);
  process_.reset();
  job_.reset();
  return code;
}

void JobChild::endGently(DWORD graceMs) {
  // No event yet: the agent has only just started and has nothing to save.
  Handle request(::OpenEventW(EVENT_MODIFY_STATE, FALSE, kAgentEndEvent));
  if (request && process_ && ::SetEvent(request.get())) ::WaitForSingleObject(process_.get(), graceMs);
  kill();
}

void JobChild::kill() {
  if (job_) ::TerminateJobObject(job_.get(), 1);
  if (process_) ::WaitForSingleObject(process_.get(), 10000);
  process_.reset();
  job_.reset();
}

}  // namespace qf::platform::win
