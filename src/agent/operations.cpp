// The Agent's operations on its state. Every acquisition of mu is in this file, so the lock rules can be
// checked here in one sitting: mu is held only around a copy of the maps it guards or a call into a module
// on them, never across a co_await, a file write, network input or output, or the taking of another lock.
// scanMu is only ever tried (claimScan), never waited on, and never while mu is held. The device store's
// locks are taken in registry/device_store.cpp alone, never while mu is held.
#include <boost/asio/post.hpp>
#include <mutex>
#include <shared_mutex>

#include "agent/agent.h"
#include "agent/constants.h"
#include "agent/store_sink.h"
#include "core/coroutines.h"
#include "discovery/pipeline.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/temporary_names.h"
#include "vendors/oui_import.h"
#include "vendors/refresh_rule.h"
#include "vendors/vendor_file.h"
#include "vendors/vendor_table.h"

namespace qf {

namespace asio = boost::asio;

// ---- Registry (devices.json)

asio::awaitable<void> Agent::saveDevicesOffIOThreads() {
  co_await runOnPool(*blocking_, [this] { devices_.saveDevices(); });
}

// ---- Vendor table (vendors.json)

std::string Agent::vendorForMAC(std::string_view mac) const {
  std::shared_lock lock(mu);
  return vendors::vendorFor(this->vendors, mac);
}

VendorSummary Agent::vendorSummary() const {
  // Count and date come from one locked read, so they always describe the same table.
  std::shared_lock lock(mu);
  return {vendors.size(), vendorDate};
}

VendorTable Agent::vendorTable() const {
  std::shared_lock lock(mu);
  return {vendors, vendorDate};
}

void Agent::replaceVendors(VendorMap table, WallTime updated) {
  {
    std::unique_lock lock(mu);
    vendors.swap(table);
    vendorDate = updated;
  }
  // the old table is dropped here, outside the lock
}

void Agent::loadVendors() {
  platform::removeStaleTemporaries(dataDir_, kVendorsFile);
  auto text = platform::readFile(path(kVendorsFile));
  if (!text) return;
  auto file = decodeVendorFile(*text);
  if (!file) return;
  replaceVendors(std::move(file->Rows), file->Updated);
}

Status Agent::saveVendors() {
  std::uint64_t generation;
  std::string text;
  {
    std::shared_lock lock(mu);
    generation = vendorsWriter_.nextGeneration();
    text = encodeVendorFile(vendorDate, vendors);
  }
  return vendorsWriter_.write(path(kVendorsFile), generation, text);
}

Status Agent::downloadVendors() {
  vendors::ImportSource from{
      .base = options_.ouiRegistryBase.empty() ? std::string(kOuiRegistryBase) : options_.ouiRegistryBase,
      .userAgent = "QuillfenNetworkAgent/" + std::string(kVersion),
      .timeLimit = options_.ouiDownloadLimit,
      .caFile = options_.ouiCaFile};
  auto table = vendors::importVendorTable(from);
  if (!table) return table.error();
  replaceVendors(std::move(*table), WallTime::now());
  auto saved = saveVendors();
  platform::releaseFreeMemory();
  return saved;
}

asio::awaitable<Status> Agent::downloadVendorsOffIOThreads() {
  co_return co_await runOnPool(*blocking_, [this]() -> Status {
    try {
      return downloadVendors();
    } catch (const std::exception& e) {
      return Error{e.what()};
    }
  });
}

void Agent::ensureVendorDB() {
  std::size_t entries;
  bool finerBlocks;
  WallTime updated;
  {
    std::shared_lock lock(mu);
    entries = vendors.size();
    finerBlocks = vendors::holdsFinerBlocks(vendors);
    updated = vendorDate;
  }
  if (!vendors::needsImport(entries, finerBlocks, updated, WallTime::now())) return;
  // A failure is dropped: the next chance is the next start or the refresh endpoint. Not even running
  // out of memory may end the process from this background task.
  try {
    (void)downloadVendors();
  } catch (...) {
  }
}

void Agent::ensureVendorDBInBackground() {
  asio::post(*blocking_, [this] { ensureVendorDB(); });
}

// ---- Scan

std::shared_ptr<ScanGuard> Agent::claimScan() {
  auto guard = std::make_shared<ScanGuard>(scanMu);
  return guard->owns() ? guard : nullptr;
}

asio::awaitable<Result<std::vector<Device>>> Agent::scanCIDR(CancelPtr cancel, std::string cidr, bool deep) {
  StoreSink sink(devices_, [this](std::string_view mac) { return vendorForMAC(mac); });
  auto found = co_await scanRange(*sources_, sink, std::move(cancel), std::move(cidr), deep);
  if (found) co_await saveDevicesOffIOThreads();
  co_return found;
}

// The status reply and the scan see the same networks: both ask the scan sources.
std::vector<NetworkInfo> Agent::localNetworks() {
  return sources_->localNetworks();
}

std::string Agent::path(std::string_view file) const {
  return platform::joinPath(dataDir_, file);
}

}  // namespace qf
