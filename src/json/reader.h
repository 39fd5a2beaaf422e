#pragma once
// The lenient record reader shared by every JSON input of the agent (devices.json, vendors.json and
// the request bodies). Member names match a field exactly, failing that without regard to letter
// case; unknown members are skipped; a later duplicate wins; null leaves a field as it was; a wrong
// type clears the field and is reported to the caller, who decides what it means. Members apply in
// document order, duplicates included; a UTF-16 escape that is half of no pair reads as U+FFFD.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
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

// Calls visit(fieldIndex, value) for every member of `o`, in member order, that names one of `keys`.
template <class Visit>
void forEachField(const Value::Object& o, std::initializer_list<std::string_view> keys, Visit&& visit) {
  for (const auto& member : o) {
    std::string_view name(member.name);
    int found = -1, idx = 0;
    for (auto k : keys) {
      if (k == name) {
        found = idx;
        break;
      }
      ++idx;
    }
    if (found < 0) {
      idx = 0;
      for (auto k : keys) {
        if (keyMatchesFold(k, name)) {
          found = idx;
          break;
        }
        ++idx;
      }
    }
    if (found >= 0) visit(found, member.value);
  }
}

// Typed stores: true when the value had the right type (or was null, which changes nothing);
// false on a wrong type, after clearing the field.
bool readText(const Value& v, std::string& out);
bool readBool(const Value& v, bool& out);
bool readInt(const Value& v, std::int64_t& out);

}  // namespace qf::json
