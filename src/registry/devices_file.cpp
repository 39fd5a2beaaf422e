#include "registry/devices_file.h"

#include "json/reader.h"
#include "json/writer.h"

namespace qf {

bool readPersistedDevice(const json::Value& v, PersistedDevice& d) {
  if (v.isNull()) return true;
  if (!v.isObject()) return false;
  bool ok = true;
  json::forEachField(v.asObject(), {"mac", "ip", "userLabel", "known", "firstSeen", "lastSeen", "seenCount"},
                     [&](int field, const json::Value& m) {
                       switch (field) {
                         case 0:
                           ok = json::readText(m, d.MAC) && ok;
                           break;
                         case 1:
                           ok = json::readText(m, d.IP) && ok;
                           break;
                         case 2:
                           ok = json::readText(m, d.UserLabel) && ok;
                           break;
                         case 3:
                           ok = json::readBool(m, d.Known) && ok;
                           break;
                         case 4:
                           ok = json::readText(m, d.FirstSeen) && ok;
                           break;
                         case 5:
                           ok = json::readText(m, d.LastSeen) && ok;
                           break;
                         case 6:
                           ok = json::readInt(m, d.SeenCount) && ok;
                           break;
                       }
                     });
  return ok;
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
