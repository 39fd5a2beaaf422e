#include "core/snapshot_writer.h"

namespace qf {

Status SnapshotWriter::write(const std::string& path, std::uint64_t generation, std::string_view bytes) {
  std::lock_guard lock(m_);
  if (generation <= written_) return std::nullopt;
  Status st = writeFile_(path, bytes);
  if (!st) written_ = generation;
  return st;
}

}  // namespace qf
