#pragma once
// One writer per data file. Saves may overlap (a scan's closing save and a label's save); each takes
// a generation number while it encodes its snapshot under the agent's lock, and the writer never puts
// an older snapshot over a newer one. Writes themselves are serialised and atomic.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "agent/result.h"

namespace qf {

class SnapshotWriter {
 public:
  // Take while holding the lock under which the snapshot is encoded.
  std::uint64_t nextGeneration() { return ++issued_; }
  // Writes the snapshot unless a newer one was written already (which counts as success).
  Status write(const std::string& path, std::uint64_t generation, std::string_view bytes);

 private:
  std::atomic<std::uint64_t> issued_{0};
  std::mutex m_;
  std::uint64_t written_ = 0;
};

}  // namespace qf
