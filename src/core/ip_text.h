#pragma once
// Reading of address and range texts, shared by every part that takes an address from outside:
// IPv4 in strict dotted decimal (no leading zeros), IPv6 in any standard form (with "::" and with a
// dotted IPv4 tail), never a zone suffix.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace qf {

struct IPAddr {
  std::array<std::uint8_t, 16> bytes{};  // IPv4 is held in the last four bytes
  bool dotted = false;                   // written as IPv4 dotted decimal (4 bytes long)

  // IPv4 written as such, or the IPv4-mapped IPv6 form (::ffff:a.b.c.d).
  bool isV4Form() const;
  std::array<std::uint8_t, 4> v4() const { return {bytes[12], bytes[13], bytes[14], bytes[15]}; }
  int bitLength() const { return dotted ? 32 : 128; }
};

std::optional<IPAddr> parseIP(std::string_view text);

struct IPPrefix {
  IPAddr addr;  // as written, host bits kept
  int bits = 0;
};

// "address/prefix"; the error text is "invalid CIDR address: " and the input.
Result<IPPrefix> parseCIDR(std::string_view text);

}  // namespace qf
