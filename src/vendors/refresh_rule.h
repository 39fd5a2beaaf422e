#pragma once
// When the start-up check imports the registry again.
#include <chrono>
#include <cstddef>

#include "core/wall_time.h"

namespace qf::vendors {

inline constexpr std::chrono::hours kMaxVendorAge{30 * 24};

// An empty table, one never imported, one saved before the finer blocks were imported (whole prefixes
// alone), or one imported more than 30 days ago; a date in the future is fresh, and exactly 30 days is
// still fresh.
inline bool needsImport(std::size_t entries, bool finerBlocks, const WallTime& importedAt,
                        const WallTime& now) {
  if (entries == 0 || !finerBlocks || importedAt.isZero()) return true;
  return now.utc - importedAt.utc > kMaxVendorAge;
}

}  // namespace qf::vendors
