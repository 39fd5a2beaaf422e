#pragma once
// Builds a new vendor table from the IEEE registry's lists: download each, parse it as it arrives, and
// only a table read whole from every list, with at least 1000 whole prefixes, counts.
#include <chrono>
#include <string>

#include "core/result.h"
#include "vendors/vendor_table.h"

namespace qf::vendors {

struct ImportSource {
  std::string base;                    // the registry's address, which each list's path follows
  std::string userAgent;               // the registry's front end refuses generic HTTP tools
  std::chrono::seconds timeLimit{20};  // for each list
  std::string caFile;                  // empty: the system's certificate authorities
};

// The first failure of any list is the import's error.
Result<VendorMap> importVendorTable(const ImportSource& from);

}  // namespace qf::vendors
