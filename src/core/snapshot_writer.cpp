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
  return st;
}

void SnapshotWriter::failedBeforeWriting() {
  std::lock_guard lock(m_);
  failed_ = std::max(failed_, ++issued_);
}

bool SnapshotWriter::behind() {
  std::lock_guard lock(m_);
  return failed_ > written_;
}

}  // namespace qf
