#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/temporary_names.h"

namespace qf::platform {

namespace {

Error sysError(const std::string& what, const std::string& path) {
  return Error{what + " " + path + ": " + std::strerror(errno)};
}

std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Status writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Error{std::strerror(errno)};
    bytes.remove_prefix(size_t(n));
  }
  return ok();
}

// A data folder that other accounts can write (an existing folder is used as it is) may hold a file
// or a link planted under the next temporary name: the name is created exclusively, never opened
// through a link, and taken by no one else; a name that exists is passed over for the next one.
int createTemporary(const std::string& path, std::string& tmp) {
  constexpr int kMostNames = 100;
  for (int tries = 0; tries < kMostNames; ++tries) {
    tmp = temporaryNameFor(path, static_cast<unsigned long>(::getpid()), nextTemporaryNumber());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;  // errno is still EEXIST
}

}  // namespace

Result<std::string> userConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative setting would move the data folder with the working directory and strand the user's
  // labels in whichever folder the agent last started from; the base-directory convention says to
  // ignore it.
  if (xdg && *xdg == '/') return std::string(xdg);
  const char* home = std::getenv("HOME");
  if (home && *home) return joinPath(home, ".config");
  return Error{"neither $XDG_CONFIG_HOME nor $HOME is defined"};
}

std::string joinPath(std::string_view a, std::string_view b) {
  std::string out(a);
  if (!out.empty() && out.back() != '/') out += '/';
  out += b;
  return out;
}

Status makeDirs(const std::string& path) {
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return sysError("mkdir", part);
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return sysError("stat", path);
  if (!S_ISDIR(st.st_mode)) return Error{"mkdir " + path + ": not a directory"};
  return ok();
}

Result<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return sysError("open", path);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto e = sysError("read", path);
      ::close(fd);
      return e;
    }
    if (n == 0) break;
    out.append(buf, size_t(n));
  }
  ::close(fd);
  return out;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Status writeFileAtomic(const std::string& path, std::string_view bytes) {
  std::string tmp;
  int fd = createTemporary(path, tmp);
  if (fd < 0) return sysError("open", tmp);
  Status st = writeAll(fd, bytes);
  if (st.ok() && ::fsync(fd) != 0) st = sysError("fsync", tmp);
  if (::close(fd) != 0 && st.ok()) st = sysError("close", tmp);
  if (st.ok() && ::rename(tmp.c_str(), path.c_str()) != 0) st = sysError("rename", path);
  if (!st.ok()) {
    ::unlink(tmp.c_str());
    return st;
  }
  // Make the rename itself durable.
  int dfd = ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return ok();
}

Result<std::vector<std::string>> listFolder(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return sysError("opendir", path);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

Status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return sysError("unlink", path);
  return ok();
}

Status renameNoReplace(const std::string& from, const std::string& to) {
  // Only the agent makes names in its data folder, and it does so one at a time: a look before the
  // rename is enough, and it works on every file system (RENAME_NOREPLACE does not).
  if (fileExists(to)) return Error{"rename " + from + ": " + to + " exists"};
  if (::rename(from.c_str(), to.c_str()) != 0) return sysError("rename", from);
  return ok();
}

}  // namespace qf::platform
