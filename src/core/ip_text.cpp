#include "core/ip_text.h"

#include <algorithm>
#include <vector>

#include "core/ascii.h"
#include "core/ipv4.h"

namespace qf {

namespace {

std::optional<std::array<std::uint8_t, 4>> parseDotted(std::string_view s) {
  auto v4 = Ipv4::parse(s);
  if (!v4) return std::nullopt;
  return v4->octets();
}

std::optional<std::array<std::uint8_t, 16>> parseV6(std::string_view s) {
  std::array<std::uint8_t, 16> out{};
  int pos = 0;        // bytes written
  int ellipsis = -1;  // byte position of "::"
  size_t i = 0;
  if (s.starts_with("::")) {
    ellipsis = 0;
    i = 2;
    if (i == s.size()) return out;
  }
  while (i < s.size()) {
    size_t start = i;
    int value = 0;
    while (i < s.size() && ascii::hexValue(s[i]) >= 0 && i - start < 4)
      value = value * 16 + ascii::hexValue(s[i++]);
    if (i == start) return std::nullopt;
    if (i < s.size() && s[i] == '.') {  // a dotted IPv4 tail takes the last four bytes
      if (pos > 12) return std::nullopt;
      auto v4 = parseDotted(s.substr(start));
      if (!v4) return std::nullopt;
      for (int k = 0; k < 4; ++k) out[pos++] = (*v4)[k];
      i = s.size();
      break;
    }
    if (i < s.size() && ascii::hexValue(s[i]) >= 0) return std::nullopt;  // more than four digits
    if (pos >= 16) return std::nullopt;
    out[pos++] = std::uint8_t(value >> 8);
    out[pos++] = std::uint8_t(value);
    if (i == s.size()) break;
    if (s[i] != ':') return std::nullopt;
    ++i;
    if (i < s.size() && s[i] == ':') {
      if (ellipsis >= 0) return std::nullopt;
      ellipsis = pos;
      ++i;
      if (i == s.size()) break;
    } else if (i == s.size()) {
      return std::nullopt;  // a single trailing colon
    }
  }
  if (pos < 16) {
    if (ellipsis < 0) return std::nullopt;
    int n = 16 - pos;
    for (int k = pos - 1; k >= ellipsis; --k) out[k + n] = out[k];
    for (int k = ellipsis; k < ellipsis + n; ++k) out[k] = 0;
  } else if (ellipsis >= 0) {
    return std::nullopt;  // "::" must stand for at least one group
  }
  return out;
}

}  // namespace

bool IPAddr::isV4Form() const {
  if (dotted) return true;
  for (int i = 0; i < 10; ++i)
    if (bytes[i] != 0) return false;
  return bytes[10] == 0xff && bytes[11] == 0xff;
}

std::optional<IPAddr> parseIP(std::string_view text) {
  IPAddr a;
  if (text.find(':') == std::string_view::npos) {
    auto v4 = parseDotted(text);
    if (!v4) return std::nullopt;
    a.dotted = true;
    a.bytes[10] = a.bytes[11] = 0xff;
    for (int k = 0; k < 4; ++k) a.bytes[12 + k] = (*v4)[k];
    return a;
  }
  auto v6 = parseV6(text);
  if (!v6) return std::nullopt;
  a.bytes = *v6;
  return a;
}

Result<IPPrefix> parseCIDR(std::string_view text) {
  Error bad{"invalid CIDR address: " + std::string(text)};
  auto slash = text.find('/');
  if (slash == std::string_view::npos) return bad;
  auto addr = parseIP(text.substr(0, slash));
  std::string_view bits = text.substr(slash + 1);
  if (!addr || bits.empty()) return bad;
  // Any number of leading zeros is allowed, so the digits are not limited in count; the value
  // saturates instead of overflowing and is refused below.
  long value = 0;
  for (char c : bits) {
    if (c < '0' || c > '9') return bad;
    value = std::min(value * 10 + (c - '0'), 1000L);
  }
  if (value > addr->bitLength()) return bad;
  return IPPrefix{*addr, int(value)};
}

}  // namespace qf
