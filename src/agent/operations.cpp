// The Agent's operations on its state. Every acquisition of mu is in this file, so the lock rules can be
// checked here in one sitting: mu is held only around a copy of the maps it guards or a call into a module
// on them, never across a co_await, a file write, network input or output, or the taking of another lock.
// scanMu is only ever tried (claimScan), never waited on, and never while mu is held.
#include <boost/asio/post.hpp>
#include <mutex>
#include <shared_mutex>

#include "agent/agent.h"
#include "agent/constants.h"
#include "core/coroutines.h"
#include "discovery/pipeline.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/temporary_names.h"
#include "registry/device_merge.h"
#include "registry/devices_store.h"
#include "registry/registry.h"
#include "vendors/oui_import.h"
#include "vendors/refresh_rule.h"
#include "vendors/vendor_file.h"
#include "vendors/vendor_table.h"

namespace qf {

namespace asio = boost::asio;

// ---- Registry (devices.json)

void Agent::loadDevices() {
  platform::removeStaleTemporaries(dataDir_, kDevicesFile);
  platform::removeStaleTemporaries(dataDir_, kDevicesCorruptFile);
  auto loaded = registry::readDevicesFile(path(kDevicesFile), path(kDevicesCorruptFile));
  if (loaded.devices) takeInDevices(std::move(*loaded.devices));
  devicesUnread_ = loaded.unread;
}

void Agent::takeInDevices(DeviceMap loaded) {
  std::unique_lock lock(mu);
  mergeLoadedDevices(devices, std::move(loaded));
}

// Reads an unread devices.json again before it is first replaced and takes its records in; when it still
// cannot be read, moves it aside. False when neither worked: then it must not be replaced yet.
bool Agent::settleUnreadDevices() {
  std::lock_guard lock(unreadDevicesMu_);
  if (!devicesUnread_) return true;
  auto loaded = registry::readDevicesFile(path(kDevicesFile), path(kDevicesCorruptFile));
  if (loaded.devices)
    takeInDevices(std::move(*loaded.devices));
  else if (loaded.unread && !registry::moveAside(path(kDevicesFile), path(kDevicesUnreadablePrefix)))
    return false;
  devicesUnread_ = false;
  return true;
}

void Agent::applyPersistence(Device& d) {
  std::string now = formatTime(WallTime::now());
  std::unique_lock lock(mu);
  registry::applyPersistence(devices, d, now);
}

void Agent::applyLabel(const std::string& key, std::string_view mac, std::string_view ip,
                       std::string_view label, bool known) {
  std::string now = formatTime(WallTime::now());
  std::unique_lock lock(mu);
  registry::applyLabel(devices, key, mac, ip, label, known, now);
}

std::vector<PersistedDevice> Agent::devicesByLastSeen() const {
  std::vector<PersistedDevice> copies;
  {
    std::shared_lock lock(mu);
    copies.reserve(devices.size());
    for (const auto& [key, record] : devices) copies.push_back(record);
  }
  return registry::byLastSeen(std::move(copies));
}

DeviceMap Agent::copyDevices() const {
  std::shared_lock lock(mu);
  return devices;
}

void Agent::replaceDevices(DeviceMap replacement) {
  {
    std::unique_lock lock(mu);
    devices.swap(replacement);
  }
  // the old records are dropped here, outside the lock
}

void Agent::saveDevices() {
  writeDevicesSnapshot();
  devicesRetry_.settle(devicesWriter_.behind());
}

void Agent::saveDevicesIfBehind() {
  if (devicesWriter_.behind()) saveDevices();
}

// A failure is kept by the writer, and the retry (or any later save) writes the registry again.
void Agent::writeDevicesSnapshot() {
  try {
    if (!settleUnreadDevices())
      return devicesWriter_.failedBeforeWriting(path(kDevicesFile),
                                                Error{"illisible, et ne peut etre mis de cote"});
    std::string text;
    std::uint64_t generation;
    {
      std::shared_lock lock(mu);
      generation = devicesWriter_.nextGeneration();
      text = encodeDevices(devices);
    }
    devicesWriter_.write(path(kDevicesFile), generation, text);
  } catch (const std::exception&) {
    // Out of memory while encoding: the registry in memory is intact.
    devicesWriter_.failedBeforeWriting(path(kDevicesFile), Error{"memoire insuffisante"});
  }
}

asio::awaitable<void> Agent::saveDevicesOffIOThreads() {
  co_await runOnPool(*blocking_, [this] { saveDevices(); });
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

namespace {

// What a probe needs from the agent, and nothing more.
class AgentSink final : public ScanSink {
 public:
  explicit AgentSink(Agent& agent) : agent_(agent) {}
  std::string vendorForMAC(std::string_view mac) override { return agent_.vendors().vendorForMAC(mac); }
  void applyPersistence(Device& d) override { agent_.applyPersistence(d); }

 private:
  Agent& agent_;
};

}  // namespace

std::shared_ptr<ScanGuard> Agent::claimScan() {
  auto guard = std::make_shared<ScanGuard>(scanMu);
  return guard->owns() ? guard : nullptr;
}

asio::awaitable<Result<std::vector<Device>>> Agent::scanCIDR(CancelPtr cancel, std::string cidr, bool deep) {
  AgentSink sink(*this);
  auto devices = co_await scanRange(*sources_, sink, std::move(cancel), std::move(cidr), deep);
  if (devices) co_await saveDevicesOffIOThreads();
  co_return devices;
}

// The status reply and the scan see the same networks: both ask the scan sources.
std::vector<NetworkInfo> Agent::localNetworks() {
  return sources_->localNetworks();
}

std::string Agent::path(std::string_view file) const {
  return platform::joinPath(dataDir_, file);
}

}  // namespace qf
