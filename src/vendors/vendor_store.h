#pragma once
// The vendor table and its import time, owned here. Readers take the current snapshot, which never changes
// once published: a lookup neither copies nor locks the table, and an import swaps a whole new snapshot in,
// so a reader sees the old table with its time or the new one with its time, never a mix.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/snapshot_writer.h"
#include "core/wall_time.h"
#include "vendors/vendor_table.h"

namespace qf {

struct VendorSnapshot {
  VendorMap rows;
  WallTime updated;
};

class VendorStore {
 public:
  // vendors.json is in `folder`; `writeFile` and `report` go to its snapshot writer.
  VendorStore(std::string folder, SnapshotWriter::WriteFile writeFile, SnapshotWriter::Report report = {});

  // Never null: the empty table with the zero time until one is loaded or imported.
  std::shared_ptr<const VendorSnapshot> snapshot() const;
  // The maker of the finest block that covers the MAC; "" when unknown.
  std::string vendorForMAC(std::string_view mac) const;
  void replace(VendorMap rows, WallTime updated);

  // Takes in vendors.json; a missing or damaged file leaves the table as it is.
  void loadVendors();
  Status saveVendors();

 private:
  // Guards the pointer alone, for the time it takes to copy or swap it. Not std::atomic<std::shared_ptr>:
  // GCC 12's releases a reader's hold with a relaxed store, so a reader's copy and the next swap are not
  // ordered as the language requires, and ThreadSanitizer reports them.
  mutable std::mutex currentMu_;
  std::shared_ptr<const VendorSnapshot> current_;
  // A save's generation and the snapshot it encodes are taken together, so that overlapping saves reach
  // the writer in the order of the snapshots they carry. Readers never take it.
  std::mutex saveOrder_;
  SnapshotWriter writer_;
  const std::string folder_;
  const std::string path_;
};

}  // namespace qf
