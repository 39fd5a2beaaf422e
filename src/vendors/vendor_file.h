#pragma once
// vendors.json: the vendor table and its import time as one compact JSON object.
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/wall_time.h"
#include "vendors/vendor_table.h"

namespace qf {

inline constexpr std::string_view kVendorsFile = "vendors.json";

struct VendorFile {
  WallTime Updated;
  VendorMap Rows;
};

// {"updated":"<RFC 3339, up to nine fraction digits>","rows":{<keys in byte order>}}, no line end.
std::string encodeVendorFile(const WallTime& updated, const VendorMap& rows);
// Fails on damaged JSON, a value that is neither object nor null, a wrongly typed member, or an
// "updated" that is no RFC 3339 date and time. Missing members leave an empty table or the zero time.
Result<VendorFile> decodeVendorFile(std::string_view text);

}  // namespace qf
