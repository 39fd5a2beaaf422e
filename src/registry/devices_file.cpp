#include "registry/devices_file.h"

#include <array>
#include <type_traits>

#include "json/reader.h"
#include "json/writer.h"
#include "registry/persisted_fields.h"

namespace qf {

namespace {

constexpr auto kRecordMembers = std::apply(
    [](const auto&... f) {
      return std::array{json::Field<PersistedDevice>{f.name, f.record}...};
    },
    kPersistedFields);

size_t textSize(const PersistedDevice& d) {
  size_t size = 0;
  forEachPersistedField([&](const auto& f) {
    if constexpr (std::is_same_v<typename std::remove_cvref_t<decltype(f)>::Type, std::string>)
      size += (d.*f.record).size();
  });
  return size;
}

}  // namespace

bool readPersistedDevice(const json::Value& v, PersistedDevice& d) {
  if (v.isNull()) return true;
  if (!v.isObject()) return false;
  return json::readFields(v.asObject(), kRecordMembers, d);
}

std::string encodeDevices(const DeviceMap& devices) {
  constexpr size_t kLayoutPerRecord = 160;  // member names, quotes, blanks and line ends
  size_t size = 2;
  for (const auto& [key, d] : devices) size += kLayoutPerRecord + key.size() + textSize(d);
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
