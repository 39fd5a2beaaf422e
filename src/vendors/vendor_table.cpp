#include "vendors/vendor_table.h"

#include "core/ascii.h"

namespace qf::vendors {

std::string vendorFor(const VendorMap& table, std::string_view mac) {
  std::string digits;  // at most as many as the longest key: short enough to stay off the heap
  for (char c : mac) {
    if (c == ':') continue;
    digits += ascii::toUpper(c);
    if (digits.size() == kSmallBlockDigits) break;
  }
  for (std::size_t length : {kSmallBlockDigits, kMediumBlockDigits, kPrefixDigits}) {
    if (digits.size() < length) continue;
    digits.resize(length);
    if (auto it = table.find(digits); it != table.end()) return it->second;
  }
  return "";
}

bool holdsFinerBlocks(const VendorMap& table) {
  for (const auto& row : table)
    if (row.first.size() > kPrefixDigits) return true;
  return false;
}

}  // namespace qf::vendors
