#include "core/snapshot_writer.h"

#include <algorithm>

namespace qf {

Status SnapshotWriter::write(const std::string& path, std::uint64_t generation, std::string_view bytes) {
  std::lock_guard lock(m_);
  if (generation <= written_) return ok();
  Status st = writeFile_(path, bytes);
  if (st.ok())
    written_ = generation;
  else
    failed_ = std::max(failed_, generation);
  reportChange(path, st);
  return st;
}

void SnapshotWriter::failedBeforeWriting(const std::string& path, const Error& reason) {
  std::lock_guard lock(m_);
  failed_ = std::max(failed_, ++issued_);
  reportChange(path, reason);
}

// Reported under the lock, so the lines of two saves that end together come in the order of the events.
void SnapshotWriter::reportChange(const std::string& path, const Status& outcome) {
  bool behind = failed_ > written_;
  if (behind == reportedBehind_) return;
  reportedBehind_ = behind;
  if (report_) report_(path, behind ? outcome : ok());
}

bool SnapshotWriter::behind() {
  std::lock_guard lock(m_);
  return failed_ > written_;
}

}  // namespace qf
