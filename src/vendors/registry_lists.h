#pragma once
// The IEEE registry's lists that the vendor table is built from, by their paths on the registry's host.
#include <cstddef>
#include <string_view>

#include "vendors/vendor_table.h"

namespace qf::vendors {

struct RegistryList {
  std::string_view path;
  std::size_t keyDigits;  // of its assignments
};

// The whole prefixes (MA-L) come first: they alone must reach the table's floor of entries, and the
// rest need not be fetched when they fail. The finer blocks follow: MA-M, MA-S and the older IAB, each
// inside a prefix that the first list names after the IEEE itself.
inline constexpr RegistryList kPrefixList{"/oui/oui.csv", kPrefixDigits};
inline constexpr RegistryList kBlockLists[] = {
    {"/oui28/mam.csv", kMediumBlockDigits},
    {"/oui36/oui36.csv", kSmallBlockDigits},
    {"/iab/iab.csv", kSmallBlockDigits},
};

}  // namespace qf::vendors
