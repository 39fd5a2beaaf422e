// Every acquisition of the store's locks is in this file, so their rules can be checked here in one
// sitting:
// - mu_ is held only around a copy of the map, a swap, or a call into a registry function on it; never
//   across a file read or write, a wait, or the taking of another lock.
// - unreadMu_ is held while an unread devices.json is read again or moved aside, so that one save settles
//   it and the others wait for the outcome. It is the one lock under which another is taken: mu_, to take
//   the file's records in before any save can see the file as settled. The order is always unreadMu_ then
//   mu_, and unreadMu_ is never taken while mu_ is held.
// - The writer's and the retry's own locks are taken only inside their calls, which this file never makes
//   while holding mu_ or unreadMu_, apart from nextGeneration (a lock-free counter) under mu_.
#include "registry/device_store.h"

#include <exception>

#include "core/wall_time.h"
#include "platform/files.h"
#include "platform/temporary_names.h"
#include "registry/device_merge.h"
#include "registry/devices_load.h"
#include "registry/registry.h"

namespace qf {

DeviceStore::DeviceStore(DeviceStoreSetup setup)
    : dataDir_(std::move(setup.dataDir)),
      writer_(std::move(setup.writeFile), std::move(setup.report)),
      retry_(std::move(setup.retryOn), setup.retryWaits, [this] { saveDevices(); }) {}

std::string DeviceStore::path(std::string_view file) const {
  return platform::joinPath(dataDir_, file);
}

void DeviceStore::loadDevices() {
  platform::removeStaleTemporaries(dataDir_, kDevicesFile);
  platform::removeStaleTemporaries(dataDir_, kDevicesCorruptFile);
  auto loaded = registry::readDevicesFile(path(kDevicesFile), path(kDevicesCorruptFile));
  if (loaded.devices) takeIn(std::move(*loaded.devices));
  std::lock_guard lock(unreadMu_);
  unread_ = loaded.unread;
}

void DeviceStore::takeIn(DeviceMap loaded) {
  std::unique_lock lock(mu_);
  mergeLoadedDevices(devices_, std::move(loaded));
}

// Reads an unread devices.json again before it is first replaced and takes its records in; when it still
// cannot be read, moves it aside. False when neither worked: then it must not be replaced yet.
bool DeviceStore::settleUnread() {
  std::lock_guard lock(unreadMu_);
  if (!unread_) return true;
  auto loaded = registry::readDevicesFile(path(kDevicesFile), path(kDevicesCorruptFile));
  if (loaded.devices)
    takeIn(std::move(*loaded.devices));
  else if (loaded.unread && !registry::moveAside(path(kDevicesFile), path(kDevicesUnreadablePrefix)))
    return false;
  unread_ = false;
  return true;
}

void DeviceStore::applyPersistence(Device& d) {
  std::string now = formatTime(WallTime::now());
  std::unique_lock lock(mu_);
  registry::applyPersistence(devices_, d, now);
}

void DeviceStore::applyLabel(const std::string& key, std::string_view mac, std::string_view ip,
                             std::string_view label, bool known) {
  std::string now = formatTime(WallTime::now());
  std::unique_lock lock(mu_);
  registry::applyLabel(devices_, key, mac, ip, label, known, now);
}

std::vector<PersistedDevice> DeviceStore::devicesByLastSeen() const {
  std::vector<PersistedDevice> copies;
  {
    std::shared_lock lock(mu_);
    copies.reserve(devices_.size());
    for (const auto& [key, record] : devices_) copies.push_back(record);
  }
  return registry::byLastSeen(std::move(copies));
}

DeviceMap DeviceStore::copyDevices() const {
  std::shared_lock lock(mu_);
  return devices_;
}

void DeviceStore::replaceDevices(DeviceMap replacement) {
  {
    std::unique_lock lock(mu_);
    devices_.swap(replacement);
  }
  // the old records are dropped here, outside the lock
}

void DeviceStore::saveDevices() {
  writeSnapshot();
  retry_.settle(writer_.behind());
}

void DeviceStore::saveDevicesIfBehind() {
  if (writer_.behind()) saveDevices();
}

void DeviceStore::stopRetry() {
  retry_.stop();
}

// A failure is kept by the writer, and the retry (or any later save) writes the registry again.
void DeviceStore::writeSnapshot() {
  try {
    if (!settleUnread())
      return writer_.failedBeforeWriting(path(kDevicesFile), Error{"illisible, et ne peut etre mis de cote"});
    std::string text;
    std::uint64_t generation;
    {
      std::shared_lock lock(mu_);
      generation = writer_.nextGeneration();
      text = encodeDevices(devices_);
    }
    writer_.write(path(kDevicesFile), generation, text);
  } catch (const std::exception&) {
    // Out of memory while encoding: the registry in memory is intact.
    writer_.failedBeforeWriting(path(kDevicesFile), Error{"memoire insuffisante"});
  }
}

}  // namespace qf
