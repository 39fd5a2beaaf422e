#pragma once
// The lenient record reader shared by every JSON input of the agent (devices.json, vendors.json and
// the request bodies). Member names match a field exactly, failing that without regard to letter
// case; unknown members are skipped; a later duplicate wins; null leaves a field as it was; a wrong
// type clears the field and is reported to the caller, who decides what it means. Members apply in
// document order, duplicates included; a UTF-16 escape that is half of no pair reads as U+FFFD.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"
#include "json/value.h"

namespace qf::json {

// Decodes the first JSON value of the text; whatever follows it is not looked at.
Result<Value> parseFirstValue(std::string_view text);
// Decodes the text as exactly one JSON value (only white space may follow).
Result<Value> parseWhole(std::string_view text);

// Equal without regard to letter case: ASCII letters, and the KELVIN SIGN and LONG S that fold onto
// k and s, as Unicode case folding has it.
bool keyMatchesFold(std::string_view a, std::string_view b);

// Typed stores: true when the value had the right type (or was null, which changes nothing);
// false on a wrong type, after clearing the field.
bool readText(const Value& v, std::string& out);
bool readBool(const Value& v, bool& out);
bool readInt(const Value& v, std::int64_t& out);

// One member a reader takes, beside the field of Target its value is stored in (with the typed store of
// that field's type).
template <class Target>
struct Field {
  std::string_view key;
  std::variant<std::string Target::*, bool Target::*, std::int64_t Target::*> into;
};

// The entry of `fields` (anything with a `key`) that a member name names: the first whose key is the
// name exactly, failing that the first whose key matches it without regard to letter case; null when
// none does.
template <class Entries>
auto fieldNamed(const Entries& fields, std::string_view name) -> decltype(&*std::begin(fields)) {
  for (const auto& f : fields)
    if (f.key == name) return &f;
  for (const auto& f : fields)
    if (keyMatchesFold(f.key, name)) return &f;
  return nullptr;
}

namespace detail {

inline bool store(const Value& v, std::string& out) {
  return readText(v, out);
}
inline bool store(const Value& v, bool& out) {
  return readBool(v, out);
}
inline bool store(const Value& v, std::int64_t& out) {
  return readInt(v, out);
}

}  // namespace detail

// Stores every member of `o` that one of `fields` (Field<Target> entries) names into `target`, in member
// order; false when any of them had the wrong type (its field is then cleared, and the members after it are
// still stored).
template <class Target, class Fields>
bool readFields(const Value::Object& o, const Fields& fields, Target& target) {
  bool ok = true;
  for (const auto& member : o) {
    const auto* field = fieldNamed(fields, member.name);
    if (!field) continue;
    ok = std::visit([&](auto into) { return detail::store(member.value, target.*into); }, field->into) && ok;
  }
  return ok;
}

}  // namespace qf::json
