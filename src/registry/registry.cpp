#include "registry/registry.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "platform/files.h"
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

}  // namespace

void Agent::loadDevices() {
  auto text = platform::readFile(platform::joinPath(dataDir, kDevicesFile));
  if (!text) return;
  if (auto decoded = decodeDevices(*text)) {
    devices = std::move(*decoded);
    return;
  }
  // The registry starts empty and the next save replaces the file; keep what it held beside it.
  if (!isBlank(*text)) platform::writeFileAtomic(platform::joinPath(dataDir, kDevicesCorruptFile), *text);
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
