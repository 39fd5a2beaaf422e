#include "registry/device_merge.h"

#include <type_traits>

#include "registry/persisted_fields.h"

namespace qf {

namespace {

PersistedDevice combine(PersistedDevice old, const PersistedDevice& live) {
  bool userChoseSince = false;
  forEachPersistedField([&](const auto& f) {
    if (f.merge == OnMerge::UserChoice && !isEmptyValue(live.*f.record)) userChoseSince = true;
  });
  forEachPersistedField([&](const auto& f) {
    auto& kept = old.*f.record;
    const auto& recent = live.*f.record;
    switch (f.merge) {
      case OnMerge::LiveIfSet:
        if (!isEmptyValue(recent)) kept = recent;
        break;
      case OnMerge::OlderIfSet:
        if (isEmptyValue(kept)) kept = recent;
        break;
      case OnMerge::Sum:
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(kept)>, std::int64_t>)
          kept = addWrapping(kept, recent);
        break;
      case OnMerge::UserChoice:
        if (userChoseSince) kept = recent;
        break;
    }
  });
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
