#include "registry/registry.h"

#include <algorithm>
#include <cstdint>

#include "text/unicode.h"

namespace qf::registry {

void applyPersistence(DeviceMap& devices, Device& d, const std::string& now) {
  auto [it, created] = devices.try_emplace(deviceKey(d.MAC, d.IP));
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

void applyLabel(DeviceMap& devices, const std::string& key, std::string_view mac, std::string_view ip,
                std::string_view label, bool known, const std::string& now) {
  PersistedDevice& record = devices[key];
  record.MAC = normalizeMAC(mac);
  record.IP = text::trimSpace(ip);
  record.UserLabel = text::trimSpace(label);
  record.Known = known;
  if (record.FirstSeen.empty()) record.FirstSeen = now;
}

std::vector<PersistedDevice> byLastSeen(std::vector<PersistedDevice> records) {
  // Records are large to move: order pointers to them, then move each once into place.
  std::vector<PersistedDevice*> order;
  order.reserve(records.size());
  for (auto& record : records) order.push_back(&record);
  std::sort(order.begin(), order.end(),
            [](const PersistedDevice* a, const PersistedDevice* b) { return a->LastSeen > b->LastSeen; });
  std::vector<PersistedDevice> list;
  list.reserve(records.size());
  for (auto* record : order) list.push_back(std::move(*record));
  return list;
}

}  // namespace qf::registry
