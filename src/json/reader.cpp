#include "json/reader.h"

#include <boost/json/basic_parser_impl.hpp>
#include <limits>

#include "core/ascii.h"
#include "json/parse_options.h"
#include "json/surrogates.h"
#include "json/value_builder.h"

namespace qf::json {

namespace bj = boost::json;

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

Result<Value> parseRepaired(std::string_view text, bool whole) {
  bj::basic_parser<ValueBuilder> p(parseOptions());
  bj::error_code ec;
  size_t used = p.write_some(true, text.data(), text.size(), ec);
  if (ec) return Error{ec.message()};
  if (!p.done()) {
    p.write_some(false, nullptr, 0, ec);  // a number at the very end is complete only now
    if (ec) return Error{ec.message()};
    used = text.size();
  }
  if (whole) {
    for (size_t i = used; i < text.size(); ++i)
      if (!isSpace(text[i])) return Error{"invalid character after top-level value"};
  }
  return p.handler().take();
}

Result<Value> parse(std::string_view text, bool whole) {
  try {
    if (auto repaired = replaceLoneSurrogates(text)) return parseRepaired(*repaired, whole);
    return parseRepaired(text, whole);
  } catch (const std::exception& e) {
    return Error{e.what()};
  }
}

// The code point at s[i] under simple case folding, as far as member names need it; advances i.
// Bytes that are not UTF-8 stand for themselves, one at a time.
char32_t foldedAt(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return char32_t(ascii::toLower(s[i++]));
  if (i + 1 < s.size() && c == 0xC5 && byte(i + 1) == 0xBF) return i += 2, U's';    // U+017F
  if (i + 2 < s.size() && c == 0xE2 && byte(i + 1) == 0x84 && byte(i + 2) == 0xAA)  // U+212A
    return i += 3, U'k';
  return 0x110000 + char32_t(s[i++] & 0xFF);  // any other byte: only itself
}

}  // namespace

Result<Value> parseFirstValue(std::string_view text) {
  return parse(text, false);
}

Result<Value> parseWhole(std::string_view text) {
  return parse(text, true);
}

bool keyMatchesFold(std::string_view a, std::string_view b) {
  if (a.size() == b.size()) {
    size_t i = 0;
    while (i < a.size() && ascii::toLower(a[i]) == ascii::toLower(b[i])) ++i;
    if (i == a.size()) return true;
  }
  // Only two letters outside ASCII fold onto ASCII ones (KELVIN SIGN onto k, LONG S onto s); every
  // other code point matches itself alone.
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (foldedAt(a, i) != foldedAt(b, j)) return false;
  }
  return i == a.size() && j == b.size();
}

bool readText(const Value& v, std::string& out) {
  if (v.isNull()) return true;
  if (!v.isString()) {
    out.clear();
    return false;
  }
  out = v.asString();
  return true;
}

bool readBool(const Value& v, bool& out) {
  if (v.isNull()) return true;
  if (!v.isBool()) {
    out = false;
    return false;
  }
  out = v.asBool();
  return true;
}

bool readInt(const Value& v, std::int64_t& out) {
  if (v.isNull()) return true;
  if (v.isInt64()) {
    out = v.asInt64();
    return true;
  }
  if (v.isUInt64() && v.asUInt64() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
    out = std::int64_t(v.asUInt64());
    return true;
  }
  out = 0;
  return false;
}

}  // namespace qf::json
