#pragma once
// The vendor table: organisation names by the first three bytes of a MAC.
#include <string>
#include <string_view>
#include <unordered_map>

namespace qf {

using VendorMap = std::unordered_map<std::string, std::string>;  // OUI (6 upper-case chars) -> organisation

namespace vendors {

// The organisation for the MAC's first three bytes (colons skipped, letters of any case); "" when the
// MAC is too short or the prefix is not in the table.
std::string vendorFor(const VendorMap& table, std::string_view mac);

}  // namespace vendors
}  // namespace qf
