// vendors.json as the agent decodes it at start: what decodes saves to a text that decodes to the
// same table and time.
#include "fuzz_check.h"
#include "vendors/vendor_file.h"

using namespace qf;
using fuzz::check;
using fuzz::validKeys;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  auto file = decodeVendorFile(fuzz::text(data, size));
  if (!file) return 0;
  // Invalid UTF-8 is saved as the escape \ufffd and from the next save on as U+FFFD's bytes: after one
  // save and reload, saving and reloading change nothing.
  auto once = decodeVendorFile(encodeVendorFile(file->Updated, file->Rows));
  check(bool(once), "a saved vendor table does not read back");
  check(once->Updated.isZero() == file->Updated.isZero(), "the import time changed from never or to never");
  if (validKeys(file->Rows))
    check(once->Rows.size() == file->Rows.size(), "a saved vendor table reads back with another size");
  std::string saved = encodeVendorFile(once->Updated, once->Rows);
  auto twice = decodeVendorFile(saved);
  check(twice && encodeVendorFile(twice->Updated, twice->Rows) == saved,
        "a saved vendor table reads back different");
  return 0;
}
