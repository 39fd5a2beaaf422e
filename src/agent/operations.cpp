// The Agent's operations over its stores, its scan sources and its pool. The only lock of the Agent's own
// is scanMu: it is only ever tried (claimScan), never waited on. Each store takes its locks in its own
// file (registry/device_store.cpp, vendors/vendor_store.cpp), never while calling out of the store.
#include <boost/asio/post.hpp>

#include "agent/agent.h"
#include "agent/constants.h"
#include "agent/store_sink.h"
#include "core/coroutines.h"
#include "discovery/pipeline.h"
#include "platform/memory.h"
#include "vendors/oui_import.h"
#include "vendors/refresh_rule.h"
#include "vendors/vendor_table.h"

namespace qf {

namespace asio = boost::asio;

// ---- Registry (devices.json)

asio::awaitable<void> Agent::saveDevicesOffIOThreads() {
  co_await runOnPool(*blocking_, [this] { devices_.saveDevices(); });
}

// ---- Vendor table (vendors.json)

Status Agent::downloadVendors() {
  vendors::ImportSource from{
      .base = options_.ouiRegistryBase.empty() ? std::string(kOuiRegistryBase) : options_.ouiRegistryBase,
      .userAgent = "QuillfenNetworkAgent/" + std::string(kVersion),
      .timeLimit = options_.ouiDownloadLimit,
      .caFile = options_.ouiCaFile};
  auto table = vendors::importVendorTable(from);
  if (!table) return table.error();
  vendors_.replace(std::move(*table), WallTime::now());
  auto saved = vendors_.saveVendors();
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
  auto table = vendors_.snapshot();
  if (!vendors::needsImport(table->rows.size(), vendors::holdsFinerBlocks(table->rows), table->updated,
                            WallTime::now()))
    return;
  table.reset();  // an import must not keep the old table alive beside the new one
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
  StoreSink sink(devices_, vendors_);
  auto found = co_await scanRange(*sources_, sink, std::move(cancel), std::move(cidr), deep);
  if (found) co_await saveDevicesOffIOThreads();
  co_return found;
}

// The status reply and the scan see the same networks: both ask the scan sources.
std::vector<NetworkInfo> Agent::localNetworks() {
  return sources_->localNetworks();
}

}  // namespace qf
