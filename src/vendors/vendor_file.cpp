#include "vendors/vendor_file.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"

namespace qf {

namespace bj = boost::json;
using namespace std::chrono;

namespace {

// "Never" is stored as the first instant of year 1 in UTC, and that instant reads back as "never".
const sys_time<nanoseconds> kNever = sys_days{year{1} / January / 1};

Result<std::string> updatedText(const WallTime& t) {
  if (t.isZero()) return formatTimeNanos(WallTime::at(kNever, seconds{0}));
  int localYear = int(year_month_day{floor<days>(t.utc + t.offset)}.year());
  if (localYear < 0 || localYear > 9999) return Error{"date d'import hors de l'intervalle 0000-9999"};
  return formatTimeNanos(t);
}

Status readUpdated(const bj::value& v, WallTime& out) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) return Error{"vendors.json: \"updated\" n'est pas un texte"};
  auto t = parseTime(std::string_view(v.get_string()));
  if (!t) return Error{"vendors.json: \"updated\" n'est pas une date RFC 3339"};
  out = t->utc == kNever ? WallTime{} : *t;
  return std::nullopt;
}

Status readRows(const bj::value& v, std::unordered_map<std::string, std::string>& out) {
  out.clear();
  if (v.is_null()) return std::nullopt;
  if (!v.is_object()) return Error{"vendors.json: \"rows\" n'est pas un objet"};
  const auto& rows = v.get_object();
  out.reserve(rows.size());
  for (const auto& row : rows) {
    std::string name;
    if (!json::readText(row.value(), name)) return Error{"vendors.json: nom de fabricant non textuel"};
    out.insert_or_assign(std::string(row.key()), std::move(name));
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> encodeVendorFile(const WallTime& updated,
                                     const std::unordered_map<std::string, std::string>& rows) {
  auto time = updatedText(updated);
  if (!time) return time.error();
  std::vector<const std::pair<const std::string, std::string>*> sorted;
  sorted.reserve(rows.size());
  for (const auto& row : rows) sorted.push_back(&row);
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });

  json::Writer w;
  w.beginObject().member("updated", *time).key("rows").beginObject();
  for (const auto* row : sorted) w.member(row->first, row->second);
  w.endObject().endObject();
  return w.take();
}

Result<VendorFile> decodeVendorFile(std::string_view text) {
  auto parsed = json::parseWhole(text);
  if (!parsed) return parsed.error();
  VendorFile out;
  if (parsed->is_null()) return out;
  if (!parsed->is_object()) return Error{"vendors.json: objet attendu"};
  Status failure;
  json::forEachField(parsed->get_object(), {"updated", "rows"}, [&](int field, const bj::value& m) {
    Status st = field == 0 ? readUpdated(m, out.Updated) : readRows(m, out.Rows);
    if (st && !failure) failure = st;
  });
  if (failure) return *failure;
  return out;
}

}  // namespace qf
