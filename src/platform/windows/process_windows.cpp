// Child processes on Windows: CreateProcessW on the full path found here, a job object that holds the
// child and whatever it starts (killed together, and at the latest when the agent itself ends), its
// standard output on an overlapped pipe that Asio reads, and its end awaited on the process handle.
#include <windows.h>

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/windows/object_handle.hpp>
#include <boost/asio/windows/stream_handle.hpp>
#include <cctype>
#include <memory>
#include <optional>

#include "core/coroutines.h"
#include "platform/capped_output.h"
#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/windows/wide.h"

namespace qf::platform {

namespace asio = boost::asio;
using Strand = asio::strand<asio::any_io_executor>;
using win::Handle;

namespace {

// One started child and what watches it.
class Child final : public ChildProcess {
 public:
  Child(Strand s, Handle job, HANDLE process) : job_(std::move(job)), process_(s, process), out_(s) {}

  void watchOutput(HANDLE readEnd) { out_.assign(readEnd); }

  void kill() override {
    if (killed_) return;
    killed_ = true;
    ::TerminateJobObject(job_.get(), 1);  // the child and all it started, at once
    boost::system::error_code ignored;
    out_.close(ignored);
  }

  asio::awaitable<void> readOutput(std::string& output) override { return readCapped(out_, output); }

  asio::awaitable<Result<int>> exitCode(const std::string& program) override {
    co_await process_.async_wait(errorAsValue);
    if (killed_) co_return Error{program + " killed"};
    DWORD code = 0;
    if (!::GetExitCodeProcess(process_.native_handle(), &code))
      co_return Error{win::lastError("exit code of " + program)};
    co_return int(code);
  }

 private:
  Handle job_;
  asio::windows::object_handle process_;  // signalled once the child has ended
  asio::windows::stream_handle out_;      // read end of the child's standard output
  bool killed_ = false;
};

// The ends of the child's standard handles that the child inherits, and the end this process keeps.
struct StdHandles {
  Handle input, output, error;
  Handle readEnd;  // overlapped, for Asio; empty when the output is not captured
};

Handle openNull(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return Handle(
      ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
}

// An anonymous pipe cannot be read with overlapped I/O, so the pipe is a named one with a name that
// no other process can have taken (FIRST_PIPE_INSTANCE fails otherwise) and that refuses remote ends.
Result<StdHandles> makeStdHandles(bool capture) {
  StdHandles h;
  h.input = openNull(GENERIC_READ);
  h.error = openNull(GENERIC_WRITE);
  if (!h.input || !h.error) return Error{win::lastError("open NUL")};
  if (!capture) {
    h.output = openNull(GENERIC_WRITE);
    if (!h.output) return Error{win::lastError("open NUL")};
    return h;
  }
  static std::atomic<unsigned> counter{0};
  std::wstring name = L"\\\\.\\pipe\\quillfen-agent-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                      std::to_wstring(counter++);
  h.readEnd = Handle(::CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0, nullptr));
  if (!h.readEnd) return Error{win::lastError("create pipe")};
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  h.output = Handle(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr));
  if (!h.output) return Error{win::lastError("open pipe")};
  return h;
}

// Only the three standard handles are inherited, whatever else of this process is inheritable at the
// moment (another thread may be starting a child of its own).
class HandleList {
 public:
  explicit HandleList(const StdHandles& h) : handles_{h.input.get(), h.output.get(), h.error.get()} {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_ = std::make_unique<std::uint8_t[]>(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
    if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      list_ = nullptr;
      return;
    }
    if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_, sizeof handles_,
                                     nullptr, nullptr)) {
      ::DeleteProcThreadAttributeList(list_);
      list_ = nullptr;
    }
  }
  ~HandleList() {
    if (list_) ::DeleteProcThreadAttributeList(list_);
  }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  HANDLE handles_[3];
  std::unique_ptr<std::uint8_t[]> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

Result<Handle> makeJob() {
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return Error{win::lastError("create job")};
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // Closing the last handle to the job (this process's, even when it dies) kills what is left in it.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
    return Error{win::lastError("set job limits")};
  return job;
}

// Starts the child suspended, puts it into the job, and only then lets it run: nothing it starts can
// escape the job. The process handle is returned; the thread handle is closed.
Result<Handle> start(const std::string& path, const ProgramCall& call, const StdHandles& io, HANDLE job) {
  HandleList inherited(io);
  if (!inherited.get()) return Error{win::lastError("start " + call.program + ": handle list")};
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = io.input.get();
  info.StartupInfo.hStdOutput = io.output.get();
  info.StartupInfo.hStdError = io.error.get();
  info.lpAttributeList = inherited.get();
  std::wstring application = win::toWide(path);
  std::wstring commandLine = win::toWide(windowsCommandLine(path, call.args));
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &info.StartupInfo, &pi))
    return Error{win::lastError("start " + call.program)};
  Handle process(pi.hProcess), thread(pi.hThread);
  if (!::AssignProcessToJobObject(job, process.get())) {
    auto error = win::lastError("start " + call.program + ": job");
    ::TerminateProcess(process.get(), 1);
    return Error{error};
  }
  if (::ResumeThread(thread.get()) == DWORD(-1)) {
    auto error = win::lastError("start " + call.program + ": resume");
    ::TerminateJobObject(job, 1);
    return Error{error};
  }
  return process;
}

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// "C:\dir" or "\\server\share": a directory that means the same whatever the working directory.
bool isAbsoluteDir(std::string_view dir) {
  if (dir.size() >= 3 && std::isalpha(static_cast<unsigned char>(dir[0])) && dir[1] == ':' &&
      isSeparator(dir[2]))
    return true;
  return dir.size() >= 3 && isSeparator(dir[0]) && isSeparator(dir[1]) && !isSeparator(dir[2]);
}

bool endsWithNoCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i]) return false;
  return true;
}

bool isProgramFile(const std::string& path) {
  DWORD attributes = ::GetFileAttributesW(win::toWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

Result<std::shared_ptr<ChildProcess>> startChild(Strand strand, const std::string& path,
                                                 const ProgramCall& call) {
  auto job = makeJob();
  if (!job) return job.error();
  auto handles = makeStdHandles(call.captureOutput);
  if (!handles) return handles.error();
  auto process = start(path, call, *handles, job->get());
  if (!process) return process.error();
  handles->output.reset();  // the child's copy is the only writer left: its end is the pipe's end
  auto child = std::make_shared<Child>(strand, std::move(*job), process->release());
  if (handles->readEnd) child->watchOutput(handles->readEnd.release());
  return std::shared_ptr<ChildProcess>(std::move(child));
}

// Only .com and .exe are programs here, in that order as in the default %PATHEXT%. Batch files are
// left out on purpose: CreateProcess runs them through cmd.exe, which reads the command line with
// rules of its own that no quoting of the arguments can make safe.
std::optional<std::string> findOnPath(std::string_view name, std::string_view searchPath) {
  if (name.empty() || name.find_first_of("\\/:") != std::string_view::npos) return std::nullopt;
  constexpr std::string_view kExtensions[] = {".com", ".exe"};
  bool hasExtension = false;
  for (auto ext : kExtensions) hasExtension = hasExtension || endsWithNoCase(name, ext);
  while (true) {
    auto semicolon = searchPath.find(';');
    auto dir = searchPath.substr(0, semicolon);
    if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') dir = dir.substr(1, dir.size() - 2);
    if (isAbsoluteDir(dir)) {
      std::string base(dir);
      if (!isSeparator(base.back())) base += '\\';
      base += name;
      if (hasExtension && isProgramFile(base)) return base;
      if (!hasExtension)
        for (auto ext : kExtensions)
          if (isProgramFile(base + std::string(ext))) return base + std::string(ext);
    }
    if (semicolon == std::string_view::npos) return std::nullopt;
    searchPath.remove_prefix(semicolon + 1);
  }
}

SearchPath programSearchPath() {
  std::wstring directories(32767, L'\0');  // the largest an environment variable can be
  DWORD n = ::GetEnvironmentVariableW(L"PATH", directories.data(), DWORD(directories.size()));
  directories.resize(n < directories.size() ? n : 0);
  return {win::toUtf8(directories), "%PATH%"};
}

}  // namespace qf::platform
