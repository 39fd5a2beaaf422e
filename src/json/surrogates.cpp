#include "json/surrogates.h"

#include "core/ascii.h"

namespace qf::json {

namespace {

constexpr size_t kEscapeLength = 6;  // \uXXXX

// The code unit of the \uXXXX escape at s[i], or -1 when none starts there.
long escapeAt(std::string_view s, size_t i) {
  if (i + kEscapeLength > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  long unit = 0;
  for (size_t k = 2; k < kEscapeLength; ++k) {
    int h = ascii::hexValue(s[i + k]);
    if (h < 0) return -1;
    unit = unit * 16 + h;
  }
  return unit;
}

bool isHigh(long unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLow(long unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::optional<std::string> replaceLoneSurrogates(std::string_view text) {
  std::optional<std::string> out;
  // Escapes are stepped over whole, so an escaped backslash never starts one. Outside strings a
  // backslash is a syntax error whatever follows it, and the parser stops there anyway.
  for (size_t i = text.find('\\'); i != std::string_view::npos; i = text.find('\\', i)) {
    long unit = escapeAt(text, i);
    if (unit < 0) {
      i += 2;  // another escape, or a broken one left to the parser
      continue;
    }
    if (isHigh(unit) && isLow(escapeAt(text, i + kEscapeLength))) {
      i += 2 * kEscapeLength;
      continue;
    }
    if (isHigh(unit) || isLow(unit)) {
      if (!out) out.emplace(text);
      out->replace(i + 2, 4, "fffd");
    }
    i += kEscapeLength;
  }
  return out;
}

}  // namespace qf::json
