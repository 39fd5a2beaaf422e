#pragma once
// One writer per data file. Saves may overlap (a scan's closing save and a label's save); each takes
// a generation number while it encodes its snapshot under the agent's lock, and the writer never puts
// an older snapshot over a newer one. Writes themselves are serialised; the file itself is written by
// the function the owner gives (the platform's atomic write), so this floor stays free of the platform.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/result.h"

namespace qf {

class SnapshotWriter {
 public:
  using WriteFile = std::function<Status(const std::string& path, std::string_view bytes)>;
  // `outcome` is the failure that put the file behind, or ok() once it has caught up.
  using Report = std::function<void(const std::string& path, const Status& outcome)>;
  explicit SnapshotWriter(WriteFile writeFile, Report report = {})
      : writeFile_(std::move(writeFile)), report_(std::move(report)) {}

  // Take while holding the lock under which the snapshot is encoded.
  std::uint64_t nextGeneration() { return ++issued_; }
  // Writes the snapshot unless a newer one was written already (which counts as success).
  Status write(const std::string& path, std::uint64_t generation, std::string_view bytes);
  // A save that failed before it had a snapshot to write: what is in memory now is not in the file.
  void failedBeforeWriting(const std::string& path, const Error& reason);
  // True while a save failed and none of a later snapshot has landed since: the file is behind.
  bool behind();

 private:
  // Under m_: reports a change of behind() since the last call.
  void reportChange(const std::string& path, const Status& outcome);

  WriteFile writeFile_;
  Report report_;
  std::atomic<std::uint64_t> issued_{0};
  std::mutex m_;
  std::uint64_t written_ = 0;
  std::uint64_t failed_ = 0;  // the newest generation whose save failed
  bool reportedBehind_ = false;
};

}  // namespace qf
