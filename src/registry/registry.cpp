#include "registry/registry.h"

#include <algorithm>
#include <type_traits>

#include "registry/persisted_fields.h"
#include "text/unicode.h"

namespace qf::registry {

namespace {

template <class T>
void takeSighting(const PersistedField<T>& f, PersistedDevice& record, Device& d, bool made,
                  const std::string& now) {
  T& kept = record.*f.record;
  T& seen = d.*f.device;
  switch (f.sighting) {
    case OnSighting::FromDevice:
      kept = seen;
      return;
    case OnSighting::FromDeviceIfEmpty:
      if (isEmptyValue(kept)) kept = seen;
      return;
    case OnSighting::StampWhenMade:
      if constexpr (std::is_same_v<T, std::string>) {
        if (made) kept = now;
      }
      break;
    case OnSighting::Stamp:
      if constexpr (std::is_same_v<T, std::string>) kept = now;
      break;
    case OnSighting::Count:
      if constexpr (std::is_same_v<T, std::int64_t>) kept = addWrapping(kept, 1);
      break;
    case OnSighting::Kept:
      break;
  }
  seen = kept;
}

}  // namespace

void applyPersistence(DeviceMap& devices, Device& d, const std::string& now) {
  auto [it, created] = devices.try_emplace(deviceKey(d.MAC, d.IP));
  forEachPersistedField([&](const auto& f) { takeSighting(f, it->second, d, created, now); });
}

void applyLabel(DeviceMap& devices, const std::string& key, std::string_view mac, std::string_view ip,
                std::string_view label, bool known, const std::string& now) {
  PersistedDevice chosen;
  chosen.MAC = normalizeMAC(mac);
  chosen.IP = text::trimSpace(ip);
  chosen.UserLabel = text::trimSpace(label);
  chosen.Known = known;
  PersistedDevice& record = devices[key];
  forEachPersistedField([&](const auto& f) {
    auto& kept = record.*f.record;
    switch (f.label) {
      case OnLabel::FromRequest:
        kept = chosen.*f.record;
        break;
      case OnLabel::StampIfEmpty:
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(kept)>, std::string>) {
          if (kept.empty()) kept = now;
        }
        break;
      case OnLabel::Kept:
        break;
    }
  });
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
