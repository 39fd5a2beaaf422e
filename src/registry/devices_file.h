#pragma once
// devices.json: the registry as one indented JSON object, keys in byte order, and its lenient reading.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "registry/device.h"

namespace qf {

using DeviceMap = std::map<std::string, PersistedDevice>;

inline constexpr std::string_view kDevicesFile = "devices.json";
// Where a devices.json that could not be read is kept, so that the first save does not destroy labels
// the user could still recover by hand.
inline constexpr std::string_view kDevicesCorruptFile = "devices.json.corrupt";
// Where a devices.json that could not be read at all is moved before the first save, followed by the
// first free number from 1.
inline constexpr std::string_view kDevicesUnreadablePrefix = "devices.json.unreadable-";

// Reads one record by the lenient rules into `d`. False when a member had the wrong type (that field is
// then empty or zero, the others are read) or the value is neither an object nor null.
bool readPersistedDevice(const json::Value& v, PersistedDevice& d);

// The exact file text: two blanks per level, no line end after the final brace, {} when empty.
std::string encodeDevices(const DeviceMap& devices);

// The registry held by the text, or nothing when the text is not one JSON object (damaged, cut off, or
// another kind of value). Records with wrongly typed members are kept with those fields empty.
std::optional<DeviceMap> decodeDevices(std::string_view text);

}  // namespace qf
