#pragma once
// What every fuzz target shares: a check that ends the run as a finding when a property fails.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace qf::fuzz {

// Aborts, which libFuzzer reports as a crash and saves the input: the differential and property
// checks of the targets must be findings like any sanitizer report.
inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz property failed: %s\n", what);
  std::abort();
}

inline std::string_view text(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Strict UTF-8: no overlong form, no surrogate, nothing beyond U+10FFFF.
inline bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// Saving writes every invalid key as the same escape, so keys that differ only in invalid bytes merge:
// a file of such keys may shrink on its first save.
template <class Map>
bool validKeys(const Map& m) {
  for (const auto& [key, value] : m)
    if (!validUtf8(key)) return false;
  return true;
}

}  // namespace qf::fuzz
