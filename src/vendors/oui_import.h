#pragma once
// Builds a new vendor table from the IEEE registry: download, parse as it arrives, and only a complete
// table of at least 1000 entries counts.
#include <chrono>
#include <string>

#include "core/result.h"
#include "vendors/vendor_table.h"

namespace qf::vendors {

struct ImportSource {
  std::string url;
  std::string userAgent;  // the registry's front end refuses generic HTTP tools
  std::chrono::seconds timeLimit{20};
  std::string caFile;  // empty: the system's certificate authorities
};

Result<VendorMap> importVendorTable(const ImportSource& from);

}  // namespace qf::vendors
