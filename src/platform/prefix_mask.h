#pragma once
// The netmask of a prefix length, as both interface listings report it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qf::platform {

// size bytes (4 or 16) with the first `prefix` bits set; a prefix beyond the address sets them all.
inline std::vector<std::uint8_t> maskOf(int prefix, std::size_t size) {
  std::vector<std::uint8_t> mask(size, 0);
  for (int bit = 0; bit < prefix && bit < int(size * 8); ++bit)
    mask[bit / 8] |= std::uint8_t(0x80 >> (bit % 8));
  return mask;
}

}  // namespace qf::platform
