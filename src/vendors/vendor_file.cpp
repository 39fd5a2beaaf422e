#include "vendors/vendor_file.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"

namespace qf {

namespace {

// "Never" is stored as the first instant of year 1 in UTC. WallTime holds only the years 1678 to 2261,
// so an earlier year (that zero time above all) reads as "never", after the rest of the text has been
// checked with a year in range; a later one is refused.
constexpr std::string_view kNeverText = "0001-01-01T00:00:00Z";
constexpr int kFirstYear = 1678, kLastYear = 2261;

bool leapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

std::optional<WallTime> readTimeText(std::string_view s) {
  int y = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
    y = y * 10 + (s[i] - '0');
  }
  if (y >= kFirstYear && y <= kLastYear) return parseTime(s);
  if (y > kLastYear || (s.substr(4, 6) == "-02-29" && !leapYear(y))) return std::nullopt;
  std::string inRange = "2000" + std::string(s.substr(4));
  if (!parseTime(inRange)) return std::nullopt;
  return WallTime{};
}

Status readUpdated(const json::Value& v, VendorFile& file) {
  if (v.isNull()) return ok();
  if (!v.isString()) return Error{"vendors.json: \"updated\" n'est pas un texte"};
  auto t = readTimeText(v.asString());
  if (!t) return Error{"vendors.json: \"updated\" n'est pas une date RFC 3339"};
  file.Updated = *t;
  return ok();
}

Status readRows(const json::Value& v, VendorFile& file) {
  auto& out = file.Rows;
  out.clear();
  if (v.isNull()) return ok();
  if (!v.isObject()) return Error{"vendors.json: \"rows\" n'est pas un objet"};
  const auto& rows = v.asObject();
  out.reserve(rows.size());
  for (const auto& row : rows) {
    std::string name;
    if (!json::readText(row.value, name)) return Error{"vendors.json: nom de fabricant non textuel"};
    out.insert_or_assign(row.name, std::move(name));
  }
  return ok();
}

struct Member {
  std::string_view key;
  Status (*read)(const json::Value&, VendorFile&);
};

constexpr Member kMembers[] = {{"updated", readUpdated}, {"rows", readRows}};

}  // namespace

std::string encodeVendorFile(const WallTime& updated, const VendorMap& rows) {
  std::vector<const std::pair<const std::string, std::string>*> sorted;
  sorted.reserve(rows.size());
  size_t size = 64;
  for (const auto& row : rows) {
    sorted.push_back(&row);
    size += row.first.size() + row.second.size() + 6;
  }
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });

  json::Writer w;
  w.beginObject()
      .member("updated", updated.isZero() ? std::string(kNeverText) : formatTimeNanos(updated))
      .key("rows")
      .beginObject();
  for (const auto* row : sorted) w.member(row->first, row->second);
  w.endObject().endObject();
  return w.take();
}

Result<VendorFile> decodeVendorFile(std::string_view text) {
  auto parsed = json::parseWhole(text);
  if (!parsed) return parsed.error();
  VendorFile out;
  if (parsed->isNull()) return out;
  if (!parsed->isObject()) return Error{"vendors.json: objet attendu"};
  Status failure;
  for (const auto& m : parsed->asObject()) {
    const auto* member = json::fieldNamed(kMembers, m.name);
    if (!member) continue;
    Status st = member->read(m.value, out);
    if (!st.ok() && failure.ok()) failure = st;
  }
  if (!failure.ok()) return failure.error();
  return out;
}

}  // namespace qf
