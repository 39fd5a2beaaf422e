#include "registry/registry.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "platform/files.h"
#include "platform/temporary_names.h"
#include "registry/device_merge.h"
#include "registry/devices_file.h"
#include "text/unicode.h"

namespace qf {

namespace {

bool isBlank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string stampNow() {
  return formatTime(WallTime::now());
}

// Renames the file to the first free kept name; false when that fails.
bool moveAside(const std::string& dataDir, const std::string& path) {
  constexpr int kMostKept = 10000;
  for (int n = 1; n <= kMostKept; ++n) {
    std::string kept = platform::joinPath(dataDir, std::string(kDevicesUnreadablePrefix) + std::to_string(n));
    if (!platform::fileExists(kept)) return !platform::renameNoReplace(path, kept);
  }
  return false;
}

}  // namespace

void Agent::loadDevices() {
  platform::removeStaleTemporaries(dataDir, kDevicesFile);
  platform::removeStaleTemporaries(dataDir, kDevicesCorruptFile);
  std::string path = platform::joinPath(dataDir, kDevicesFile);
  auto text = platform::readFile(path);
  if (text) return takeInDevicesText(*text);
  // No access, or on Windows another program (antivirus, backup, sync) holding it open at logon.
  devicesUnread_ = platform::fileExists(path);
}

void Agent::takeInDevicesText(const std::string& text) {
  auto decoded = decodeDevices(text);
  if (!decoded) {
    // The registry goes on without it and the next save replaces the file; keep what it held beside it.
    if (!isBlank(text)) platform::writeFileAtomic(platform::joinPath(dataDir, kDevicesCorruptFile), text);
    return;
  }
  std::unique_lock lock(mu);
  mergeLoadedDevices(devices, std::move(*decoded));
}

// Reads an unread devices.json again before it is first replaced and takes its records in; when it still
// cannot be read, moves it aside. False when neither worked: then it must not be replaced yet.
bool Agent::settleUnreadDevices() {
  std::lock_guard lock(unreadDevicesMu_);
  if (!devicesUnread_) return true;
  std::string path = platform::joinPath(dataDir, kDevicesFile);
  if (auto text = platform::readFile(path))
    takeInDevicesText(*text);
  else if (platform::fileExists(path) && !moveAside(dataDir, path))
    return false;
  devicesUnread_ = false;
  return true;
}

void Agent::applyPersistence(Device& d) {
  std::string now = stampNow();
  std::string key = deviceKey(d.MAC, d.IP);
  std::unique_lock lock(mu);
  auto [it, created] = devices.try_emplace(std::move(key));
  PersistedDevice& record = it->second;
  if (created) {
    record.MAC = d.MAC;
    record.FirstSeen = now;
  }
  record.IP = d.IP;
  if (record.MAC.empty()) record.MAC = d.MAC;
  record.LastSeen = now;
  // A hand-edited count at the top of the range wraps instead of overflowing.
  record.SeenCount = std::int64_t(std::uint64_t(record.SeenCount) + 1);

  d.UserLabel = record.UserLabel;
  d.Known = record.Known;
  d.FirstSeen = record.FirstSeen;
  d.LastSeen = record.LastSeen;
  d.SeenCount = record.SeenCount;
}

void Agent::labelMerge(const std::string& key, std::string_view mac, std::string_view ip,
                       std::string_view label, bool known) {
  std::string normalMAC = normalizeMAC(mac);
  std::unique_lock lock(mu);
  PersistedDevice& record = devices[key];
  record.MAC = std::move(normalMAC);
  record.IP = text::trimSpace(ip);
  record.UserLabel = text::trimSpace(label);
  record.Known = known;
  if (record.FirstSeen.empty()) record.FirstSeen = stampNow();
}

void Agent::saveDevices() {
  try {
    if (!settleUnreadDevices()) return;  // the next save tries again
    std::string text;
    std::uint64_t generation;
    {
      std::shared_lock lock(mu);
      generation = devicesWriter().nextGeneration();
      text = encodeDevices(devices);
    }
    devicesWriter().write(platform::joinPath(dataDir, kDevicesFile), generation, text);  // failure: next save
  } catch (const std::exception&) {
    // Out of memory while encoding: the registry in memory is intact and the next save tries again.
  }
}

std::vector<PersistedDevice> devicesByLastSeen(const Agent& agent) {
  std::vector<PersistedDevice> copies;
  {
    std::shared_lock lock(agent.mu);
    copies.reserve(agent.devices.size());
    for (const auto& [key, record] : agent.devices) copies.push_back(record);
  }
  // Records are large to move: order pointers to them, then move each once into place.
  std::vector<PersistedDevice*> order;
  order.reserve(copies.size());
  for (auto& record : copies) order.push_back(&record);
  std::sort(order.begin(), order.end(),
            [](const PersistedDevice* a, const PersistedDevice* b) { return a->LastSeen > b->LastSeen; });
  std::vector<PersistedDevice> list;
  list.reserve(copies.size());
  for (auto* record : order) list.push_back(std::move(*record));
  return list;
}

}  // namespace qf
