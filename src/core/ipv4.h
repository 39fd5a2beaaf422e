#pragma once
// An IPv4 address as the 32-bit number it is, so that discovery orders, compares and tests membership
// in a range without reading text again; text is read and written only where it comes in or goes out.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qf {

class Ipv4 {
 public:
  constexpr Ipv4() = default;
  constexpr explicit Ipv4(std::uint32_t value) : value_(value) {}
  constexpr Ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
      : value_(std::uint32_t(a) << 24 | std::uint32_t(b) << 16 | std::uint32_t(c) << 8 | d) {}
  constexpr explicit Ipv4(const std::array<std::uint8_t, 4>& o) : Ipv4(o[0], o[1], o[2], o[3]) {}

  // Strict dotted decimal: four fields of one to three digits, 0 to 255, no leading zeros, nothing
  // before or after.
  static constexpr std::optional<Ipv4> parse(std::string_view text);

  constexpr std::uint32_t value() const { return value_; }
  constexpr std::array<std::uint8_t, 4> octets() const {
    return {std::uint8_t(value_ >> 24), std::uint8_t(value_ >> 16), std::uint8_t(value_ >> 8),
            std::uint8_t(value_)};
  }
  // Dotted decimal, as parse reads it.
  std::string text() const;

  constexpr auto operator<=>(const Ipv4&) const = default;

 private:
  std::uint32_t value_ = 0;
};

constexpr std::optional<Ipv4> Ipv4::parse(std::string_view s) {
  std::uint32_t out = 0;
  int field = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    std::uint32_t value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 3) value = value * 10 + (s[i++] - '0');
    std::size_t len = i - start;
    if (len == 0 || value > 255 || (len > 1 && s[start] == '0')) return std::nullopt;
    out = out << 8 | value;
    if (++field == 4) return i == s.size() ? std::optional(Ipv4(out)) : std::nullopt;
    if (i >= s.size() || s[i] != '.') return std::nullopt;
    ++i;
  }
}

// A range of IPv4 addresses: its network address (host bits cleared) and its prefix length, 0 to 32.
struct Ipv4Range {
  Ipv4 network;
  int bits = 32;

  static constexpr std::uint32_t maskOf(int bits) { return bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits); }
  // The range of `bits` around any address of it.
  static constexpr Ipv4Range around(Ipv4 address, int bits) {
    return {Ipv4(address.value() & maskOf(bits)), bits};
  }
  constexpr bool contains(Ipv4 address) const { return (address.value() & maskOf(bits)) == network.value(); }
  // "network/bits"
  std::string text() const;

  constexpr bool operator==(const Ipv4Range&) const = default;
};

}  // namespace qf

template <>
struct std::hash<qf::Ipv4> {
  std::size_t operator()(const qf::Ipv4& a) const noexcept { return std::hash<std::uint32_t>{}(a.value()); }
};
