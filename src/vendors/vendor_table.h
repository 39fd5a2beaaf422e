#pragma once
// The vendor table: organisation names by the assignment that covers a MAC, from the IEEE's whole
// 24-bit prefixes down to its finer blocks of 28 and 36 bits.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qf {

// Assignment (6, 7 or 9 upper-case hexadecimal digits) -> organisation.
using VendorMap = std::unordered_map<std::string, std::string>;

namespace vendors {

// The digits of each kind of assignment: a whole prefix (MA-L), and the finer blocks that the IEEE
// hands out inside prefixes it keeps for itself (MA-M; MA-S and the older IAB).
inline constexpr std::size_t kPrefixDigits = 6;
inline constexpr std::size_t kMediumBlockDigits = 7;
inline constexpr std::size_t kSmallBlockDigits = 9;

// The organisation of the finest assignment in the table that covers the MAC (colons skipped, letters
// of any case): 9 digits, then 7, then 6. "" when the MAC is too short or nothing covers it.
std::string vendorFor(const VendorMap& table, std::string_view mac);

// Whether the table holds any finer block; a table saved before they were imported holds none.
bool holdsFinerBlocks(const VendorMap& table);

}  // namespace vendors
}  // namespace qf
