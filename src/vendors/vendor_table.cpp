#include "vendors/vendor_table.h"

#include "core/ascii.h"

namespace qf::vendors {

std::string vendorFor(const VendorMap& table, std::string_view mac) {
  constexpr size_t kOUILength = 6;
  std::string oui;
  for (char c : mac) {
    if (c == ':') continue;
    oui += ascii::toUpper(c);
    if (oui.size() == kOUILength) break;
  }
  if (oui.size() < kOUILength) return "";
  auto it = table.find(oui);
  return it == table.end() ? "" : it->second;
}

}  // namespace qf::vendors
