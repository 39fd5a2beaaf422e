// The start-up freshness check of the vendor table.
#include <mutex>
#include <shared_mutex>

#include "agent/agent.h"
#include "vendors/refresh_rule.h"

namespace qf {

void Agent::ensureVendorDB() {
  std::size_t entries = 0;
  WallTime importedAt;
  {
    std::shared_lock lock(mu);
    entries = vendors.size();
    importedAt = vendorDate;
  }
  if (!vendors::needsImport(entries, importedAt, WallTime::now())) return;
  // A failure is dropped: the next chance is the next start or the refresh endpoint. Not even running
  // out of memory may end the process from this background task.
  try {
    (void)downloadVendors();
  } catch (...) {
  }
}

}  // namespace qf
