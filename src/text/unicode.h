#pragma once
// Unicode-aware text helpers on UTF-8 bytes: white-space trimming and lower-casing, the same on
// every platform (the system's own case tables differ between C libraries and locales).
#include <string>
#include <string_view>

namespace qf::text {

// Tab, LF, VT, FF, CR, space, U+0085, U+00A0 and the Unicode space separators.
bool isSpace(char32_t c);
// Removes white space at both ends.
std::string_view trimSpace(std::string_view s);
// Simple Unicode lower-casing of every code point; bytes that are not valid UTF-8 are kept as they are.
std::string toLower(std::string_view s);

}  // namespace qf::text
