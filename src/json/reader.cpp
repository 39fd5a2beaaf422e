#include "json/reader.h"

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/stream_parser.hpp>
#include <limits>

namespace qf::json {

namespace bj = boost::json;

namespace {

bj::parse_options options() {
  bj::parse_options opt;
  opt.max_depth = 10000;
  opt.allow_invalid_utf8 = true;  // kept as bytes; the writer turns them into \ufffd
  return opt;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

Result<bj::value> parse(std::string_view text, bool whole) {
  bj::stream_parser p({}, options());
  // The decoded value is read once and dropped whole: one growing arena is much cheaper than an
  // allocation per string, and the value keeps the arena alive for as long as it lives.
  p.reset(bj::make_shared_resource<bj::monotonic_resource>());
  boost::system::error_code ec;
  size_t used = p.write_some(text.data(), text.size(), ec);
  if (ec) return Error{ec.message()};
  if (!p.done()) {
    p.finish(ec);
    if (ec) return Error{ec.message()};
    used = text.size();
  }
  if (whole) {
    for (size_t i = used; i < text.size(); ++i)
      if (!isSpace(text[i])) return Error{"invalid character after top-level value"};
  }
  return p.release();
}

char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The code point at s[i] under simple case folding, as far as member names need it; advances i.
// Bytes that are not UTF-8 stand for themselves, one at a time.
char32_t foldedAt(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return char32_t(lowerAscii(s[i++]));
  if (i + 1 < s.size() && c == 0xC5 && byte(i + 1) == 0xBF) return i += 2, U's';    // U+017F
  if (i + 2 < s.size() && c == 0xE2 && byte(i + 1) == 0x84 && byte(i + 2) == 0xAA)  // U+212A
    return i += 3, U'k';
  return 0x110000 + char32_t(s[i++] & 0xFF);  // any other byte: only itself
}

}  // namespace

Result<bj::value> parseFirstValue(std::string_view text) {
  try {
    return parse(text, false);
  } catch (const std::exception& e) {
    return Error{e.what()};
  }
}

Result<bj::value> parseWhole(std::string_view text) {
  try {
    return parse(text, true);
  } catch (const std::exception& e) {
    return Error{e.what()};
  }
}

bool keyMatchesFold(std::string_view a, std::string_view b) {
  if (a.size() == b.size()) {
    size_t i = 0;
    while (i < a.size() && lowerAscii(a[i]) == lowerAscii(b[i])) ++i;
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

bool readText(const bj::value& v, std::string& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) {
    out.clear();
    return false;
  }
  out.assign(v.get_string().data(), v.get_string().size());
  return true;
}

bool readBool(const bj::value& v, bool& out) {
  if (v.is_null()) return true;
  if (!v.is_bool()) {
    out = false;
    return false;
  }
  out = v.get_bool();
  return true;
}

bool readInt(const bj::value& v, std::int64_t& out) {
  if (v.is_null()) return true;
  if (v.is_int64()) {
    out = v.get_int64();
    return true;
  }
  if (v.is_uint64() && v.get_uint64() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
    out = std::int64_t(v.get_uint64());
    return true;
  }
  out = 0;
  return false;
}

bool readTextList(const bj::value& v, std::vector<std::string>& out) {
  if (v.is_null()) return true;
  out.clear();
  if (!v.is_array()) return false;
  bool ok = true;
  for (const auto& e : v.get_array()) {
    std::string s;
    ok = readText(e, s) && ok;
    out.push_back(std::move(s));
  }
  return ok;
}

}  // namespace qf::json
