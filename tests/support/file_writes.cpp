#include "support/file_writes.h"

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace qf::test {

FileWrites::FileWrites(const std::string& dir, std::string name) : name_(std::move(name)) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0 || ::inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
    throw std::runtime_error("cannot watch " + dir + ": " + std::strerror(errno));
}

FileWrites::~FileWrites() {
  ::close(fd_);
}

std::optional<std::size_t> FileWrites::count() {
  alignas(inotify_event) char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return seen_;  // EAGAIN: every event so far has been read
    for (char* p = buf; p < buf + n;) {
      auto* e = reinterpret_cast<inotify_event*>(p);
      if (e->len > 0 && name_ == e->name) ++seen_;
      p += sizeof(inotify_event) + e->len;
    }
  }
}

}  // namespace qf::test
#else
namespace qf::test {

FileWrites::FileWrites(const std::string&, std::string name) : name_(std::move(name)) {}
FileWrites::~FileWrites() = default;
std::optional<std::size_t> FileWrites::count() {
  return std::nullopt;
}

}  // namespace qf::test
#endif
