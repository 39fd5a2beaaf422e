// vendors.json as the agent decodes it at start: what decodes saves to a text that decodes to the
// same table and time.
#include "fuzz_check.h"
#include "vendors/vendor_file.h"

using namespace qf;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  auto file = decodeVendorFile(fuzz::text(data, size));
  if (!file) return 0;
  std::string saved = encodeVendorFile(file->Updated, file->Rows);
  auto reread = decodeVendorFile(saved);
  check(bool(reread), "a saved vendor table does not read back");
  check(reread->Updated.isZero() == file->Updated.isZero(), "the import time changed from never or to never");
  check(encodeVendorFile(reread->Updated, reread->Rows) == saved, "a saved vendor table reads back different");
  check(reread->Rows.size() == file->Rows.size(), "a saved vendor table reads back with another size");
  return 0;
}
