#pragma once
// devices.json on disk: reading it at start and keeping aside what could not be read, so that the first
// save never destroys labels the user could still recover by hand. The caller builds the paths.
#include <optional>
#include <string>

#include "registry/devices_file.h"

namespace qf::registry {

struct LoadedDevices {
  std::optional<DeviceMap> devices;  // nothing when the file is missing, unreadable or damaged
  bool unread = false;               // the file exists but could not be read at all
};

// A damaged file's text (unless blank) is kept at `corruptPath`; the registry goes on without it. When it
// cannot be kept there, the file counts as unread.
LoadedDevices readDevicesFile(const std::string& path, const std::string& corruptPath);

// Renames the file to `keptPrefix` followed by the first free number from 1; false when that fails.
bool moveAside(const std::string& path, const std::string& keptPrefix);

}  // namespace qf::registry
