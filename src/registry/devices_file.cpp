#include "registry/devices_file.h"

#include "json/reader.h"
#include "json/writer.h"

namespace qf {

namespace {

constexpr json::Field<PersistedDevice> kRecordFields[] = {
    {"mac", &PersistedDevice::MAC},
    {"ip", &PersistedDevice::IP},
    {"userLabel", &PersistedDevice::UserLabel},
    {"known", &PersistedDevice::Known},
    {"firstSeen", &PersistedDevice::FirstSeen},
    {"lastSeen", &PersistedDevice::LastSeen},
    {"seenCount", &PersistedDevice::SeenCount},
};

}  // namespace

bool readPersistedDevice(const json::Value& v, PersistedDevice& d) {
  if (v.isNull()) return true;
  if (!v.isObject()) return false;
  return json::readFields(v.asObject(), kRecordFields, d);
}

std::string encodeDevices(const DeviceMap& devices) {
  constexpr size_t kLayoutPerRecord = 160;  // member names, quotes, blanks and line ends
  size_t size = 2;
  for (const auto& [key, d] : devices)
    size += kLayoutPerRecord + key.size() + d.MAC.size() + d.IP.size() + d.UserLabel.size() +
            d.FirstSeen.size() + d.LastSeen.size();
  json::Writer w(2);
  w.reserve(size);
  w.beginObject();
  for (const auto& [key, record] : devices) {
    w.key(key);
    writeJson(w, record);
  }
  w.endObject();
  return w.take();
}

std::optional<DeviceMap> decodeDevices(std::string_view text) {
  auto parsed = json::parseWhole(text);
  if (!parsed || !parsed->isObject()) return std::nullopt;
  DeviceMap out;
  for (const auto& member : parsed->asObject()) {
    PersistedDevice record;
    readPersistedDevice(member.value, record);  // a wrongly typed member only empties its field
    out.insert_or_assign(member.name, std::move(record));
  }
  return out;
}

}  // namespace qf
