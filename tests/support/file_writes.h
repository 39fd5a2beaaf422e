#pragma once
// Counts the writes of one file in a folder as the kernel reports them: a file renamed into place, or
// written and closed under its own name. Linux only (inotify); elsewhere nothing is counted.
#include <cstddef>
#include <optional>
#include <string>

namespace qf::test {

class FileWrites {
 public:
  FileWrites(const std::string& dir, std::string name);
  ~FileWrites();
  FileWrites(const FileWrites&) = delete;
  FileWrites& operator=(const FileWrites&) = delete;
  // The writes seen since the start; nothing where this platform cannot watch a folder.
  std::optional<std::size_t> count();

 private:
  std::string name_;
  int fd_ = -1;
  std::size_t seen_ = 0;
};

}  // namespace qf::test
