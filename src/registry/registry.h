#pragma once
// The registry's operations on the device map they are given. The caller owns the map and its lock.
#include <string>
#include <string_view>
#include <vector>

#include "registry/devices_file.h"

namespace qf::registry {

// Merges one scanned device into its record (made when new) and copies the record's history and the
// user's label and mark back into the device. `now` is the sighting's time-stamp text.
void applyPersistence(DeviceMap& devices, Device& d, const std::string& now);

// Sets the user's label and mark on the record under `key`, made when new (first seen `now`).
void applyLabel(DeviceMap& devices, const std::string& key, std::string_view mac, std::string_view ip,
                std::string_view label, bool known, const std::string& now);

// The records, the most recently seen first ("lastSeen" compared as text, never seen last). Records seen
// at the same second come in no fixed order.
std::vector<PersistedDevice> byLastSeen(std::vector<PersistedDevice> records);

}  // namespace qf::registry
