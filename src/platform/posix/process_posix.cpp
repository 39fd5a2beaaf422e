#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/coroutines.h"
#include "platform/capped_output.h"
#include "platform/child_process.h"

extern char** environ;

namespace qf::platform {

namespace asio = boost::asio;
using Strand = asio::strand<asio::any_io_executor>;

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// One started child and what watches it.
class Child final : public ChildProcess {
 public:
  Child(Strand s, pid_t pid) : strand_(s), pid_(pid), exitWatch_(s), out_(s) {}

  void watchOutput(int fd) { out_.assign(fd); }

  void kill() override {
    if (reaped_) return;
    ::kill(-pid_, SIGKILL);  // its whole group, helpers included; the id stays ours until we reap it
    boost::system::error_code ignored;
    out_.close(ignored);  // a grandchild holding the pipe must not keep us waiting
  }

  asio::awaitable<void> readOutput(std::string& output) override { return readCapped(out_, output); }

  asio::awaitable<Result<int>> exitCode(const std::string& program) override {
    int status = co_await reap();
    if (status == -1) co_return Error{"wait " + program + ": child lost"};
    if (WIFSIGNALED(status))
      co_return Error{program + " killed by signal " + std::to_string(WTERMSIG(status))};
    co_return WEXITSTATUS(status);
  }

 private:
  asio::awaitable<int> reap();

  Strand strand_;
  pid_t pid_;
  bool reaped_ = false;
  asio::posix::stream_descriptor exitWatch_;  // a pidfd: readable once the child has ended
  asio::posix::stream_descriptor out_;        // read end of the child's standard output
};

class SpawnPlan {
 public:
  SpawnPlan() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnPlan() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnPlan(const SpawnPlan&) = delete;
  SpawnPlan& operator=(const SpawnPlan&) = delete;

  // stdin and stderr on the null device, stdout on outFd (or the null device), nothing else inherited,
  // the signal state of a fresh process whatever this one has blocked or ignored, and a process group
  // of its own so that a kill reaches whatever it started.
  Result<pid_t> spawn(const std::string& path, const ProgramCall& call, int outFd) {
    posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0)
      posix_spawn_file_actions_adddup2(&actions_, outFd, 1);
    else
      posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setpgroup(&attr_, 0);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(call.program.c_str()));
    for (const auto& a : call.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, path.c_str(), &actions_, &attr_, argv.data(), environ);
    if (rc != 0) return Error{"start " + call.program + ": " + std::strerror(rc)};
    return pid;
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// Waits until the child has ended and reaps it; its wait status, or -1 when it could not be had.
asio::awaitable<int> Child::reap() {
  int pidfd = int(::syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd >= 0) {
    exitWatch_.assign(pidfd);
    co_await exitWatch_.async_wait(asio::posix::stream_descriptor::wait_read, errorAsValue);
  }
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid_, &status, pidfd >= 0 ? 0 : WNOHANG);
    if (r == pid_) break;
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      status = -1;
      break;
    }
    // No pidfd on this kernel: look again shortly.
    asio::steady_timer t(strand_, std::chrono::milliseconds(5));
    co_await t.async_wait(errorAsValue);
  }
  reaped_ = true;
  co_return status;
}

}  // namespace

Result<std::shared_ptr<ChildProcess>> startChild(Strand strand, const std::string& path,
                                                 const ProgramCall& call) {
  int pipeFds[2] = {-1, -1};
  if (call.captureOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0)
    return Error{std::string("pipe: ") + std::strerror(errno)};
  auto pid = SpawnPlan().spawn(path, call, pipeFds[1]);
  if (pipeFds[1] >= 0) ::close(pipeFds[1]);
  if (!pid) {
    if (pipeFds[0] >= 0) ::close(pipeFds[0]);
    return pid.error();
  }
  auto child = std::make_shared<Child>(strand, *pid);
  if (pipeFds[0] >= 0) child->watchOutput(pipeFds[0]);
  return std::shared_ptr<ChildProcess>(std::move(child));
}

std::optional<std::string> findOnPath(std::string_view name, std::string_view searchPath) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  while (true) {
    auto colon = searchPath.find(':');
    auto dir = searchPath.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate(dir);
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      if (isExecutableFile(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    searchPath.remove_prefix(colon + 1);
  }
}

SearchPath programSearchPath() {
  const char* directories = std::getenv("PATH");
  return {directories ? directories : "", "$PATH"};
}

}  // namespace qf::platform
