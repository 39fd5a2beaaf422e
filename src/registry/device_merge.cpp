#include "registry/device_merge.h"

#include <cstdint>

namespace qf {

namespace {

PersistedDevice combine(PersistedDevice old, const PersistedDevice& recent) {
  if (!recent.MAC.empty()) old.MAC = recent.MAC;
  if (!recent.IP.empty()) old.IP = recent.IP;
  if (!recent.UserLabel.empty() || recent.Known) {
    old.UserLabel = recent.UserLabel;
    old.Known = recent.Known;
  }
  if (old.FirstSeen.empty()) old.FirstSeen = recent.FirstSeen;
  if (!recent.LastSeen.empty()) old.LastSeen = recent.LastSeen;
  // Wraps like a sighting does on a hand-edited count at the top of the range.
  old.SeenCount = std::int64_t(std::uint64_t(old.SeenCount) + std::uint64_t(recent.SeenCount));
  return old;
}

}  // namespace

void mergeLoadedDevices(DeviceMap& live, DeviceMap loaded) {
  for (auto& [key, old] : loaded) {
    auto it = live.find(key);
    if (it == live.end())
      live.emplace(key, std::move(old));
    else
      it->second = combine(std::move(old), it->second);
  }
}

}  // namespace qf
