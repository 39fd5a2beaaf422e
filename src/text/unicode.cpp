#include "text/unicode.h"

#include <algorithm>

#include "text/unicode_tables.h"

namespace qf::text {

namespace {

// Decodes the code point at s[i]; n is its length in bytes, 0 when the bytes there are not UTF-8.
char32_t decode(std::string_view s, size_t i, size_t& n) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  n = 0;
  if (c < 0x80) return n = 1, c;
  size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  char32_t cp = c & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  static constexpr char32_t minFor[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < minFor[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  n = len;
  return cp;
}

void encode(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

char32_t lowerOf(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  const LowerPair* end = kLowerPairs + kLowerPairCount;
  const LowerPair* it =
      std::lower_bound(kLowerPairs, end, cp, [](const LowerPair& p, char32_t c) { return p.from < c; });
  return (it != end && it->from == cp) ? it->to : cp;
}

}  // namespace

bool isSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trimSpace(std::string_view s) {
  // Most text has a printable ASCII byte at each end: a whole code point, and no space.
  auto printable = [](char c) { return c > ' ' && c < 0x7F; };
  if (s.empty() || (printable(s.front()) && printable(s.back()))) return s;
  size_t start = 0, n = 0;
  while (start < s.size()) {
    char32_t cp = decode(s, start, n);
    if (n == 0 || !isSpace(cp)) break;
    start += n;
  }
  size_t end = s.size();
  while (end > start) {
    size_t back = end - 1;  // step back to the start of the last code point
    while (back > start && (static_cast<unsigned char>(s[back]) & 0xC0) == 0x80 && end - back < 4) --back;
    char32_t cp = decode(s, back, n);
    if (n != end - back || !isSpace(cp)) break;
    end = back;
  }
  return s.substr(start, end - start);
}

std::string toLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    char32_t cp = decode(s, i, n);
    if (n == 0) {
      out += s[i++];
      continue;
    }
    encode(out, lowerOf(cp));
    i += n;
  }
  return out;
}

}  // namespace qf::text
