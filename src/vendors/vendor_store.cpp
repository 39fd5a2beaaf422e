// Every lock of the vendor store is in this file. currentMu_ is held only to copy or swap the snapshot's
// pointer: never across a lookup, an encoding or a write, and the old table is dropped after it is let go.
// saveOrder_ is held only while a save takes its generation and the current snapshot (so it takes
// currentMu_ inside it, the one order in which both are held), never across the encoding or the write.
#include "vendors/vendor_store.h"

#include "platform/files.h"
#include "platform/temporary_names.h"
#include "vendors/vendor_file.h"

namespace qf {

VendorStore::VendorStore(std::string folder, SnapshotWriter::WriteFile writeFile,
                         SnapshotWriter::Report report)
    : current_(std::make_shared<const VendorSnapshot>()),
      writer_(std::move(writeFile), std::move(report)),
      folder_(std::move(folder)),
      path_(platform::joinPath(folder_, kVendorsFile)) {}

std::shared_ptr<const VendorSnapshot> VendorStore::snapshot() const {
  std::lock_guard lock(currentMu_);
  return current_;
}

std::string VendorStore::vendorForMAC(std::string_view mac) const {
  return vendors::vendorFor(snapshot()->rows, mac);
}

void VendorStore::replace(VendorMap rows, WallTime updated) {
  auto next = std::make_shared<const VendorSnapshot>(VendorSnapshot{std::move(rows), updated});
  {
    std::lock_guard lock(currentMu_);
    current_.swap(next);
  }
  // The old table goes here, outside the lock, or later in the last reader that still holds it.
}

void VendorStore::loadVendors() {
  platform::removeStaleTemporaries(folder_, kVendorsFile);
  auto text = platform::readFile(path_);
  if (!text) return;
  auto file = decodeVendorFile(*text);
  if (!file) return;
  replace(std::move(file->Rows), file->Updated);
}

Status VendorStore::saveVendors() {
  std::uint64_t generation;
  std::shared_ptr<const VendorSnapshot> table;
  {
    std::lock_guard lock(saveOrder_);
    generation = writer_.nextGeneration();
    table = snapshot();
  }
  return writer_.write(path_, generation, encodeVendorFile(table->updated, table->rows));
}

}  // namespace qf
