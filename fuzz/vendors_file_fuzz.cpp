// vendors.json as the agent decodes it at start: what decodes saves to a text that decodes to the
// same table and time.
#include <map>
#include <string>

#include "fuzz_check.h"
#include "vendors/vendor_file.h"

using namespace qf;
using fuzz::asSaved;
using fuzz::check;

namespace {

// The table as a save and reload must give it back: every text as saved, and keys that become one after
// that holding the row written last, as the file lists keys in byte order.
VendorMap savedRows(const VendorMap& rows) {
  std::map<std::string, std::string> sorted(rows.begin(), rows.end());
  VendorMap out;
  for (const auto& [oui, maker] : sorted) out.insert_or_assign(asSaved(oui), asSaved(maker));
  return out;
}

bool sameTime(const WallTime& a, const WallTime& b) {
  return a.isZero() ? b.isZero() : !b.isZero() && a.utc == b.utc && a.offset == b.offset;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  auto file = decodeVendorFile(fuzz::text(data, size));
  if (!file) return 0;
  // Invalid UTF-8 is saved as the escape \ufffd and from the next save on as U+FFFD's bytes: one save and
  // reload gives every row and the time back with only that change; after it, saving and reloading
  // change nothing.
  auto once = decodeVendorFile(encodeVendorFile(file->Updated, file->Rows));
  check(bool(once), "a saved vendor table does not read back");
  check(sameTime(once->Updated, file->Updated), "the import time reads back different");
  check(once->Rows == savedRows(file->Rows), "a saved vendor table reads back with other rows");
  std::string saved = encodeVendorFile(once->Updated, once->Rows);
  auto twice = decodeVendorFile(saved);
  check(twice && encodeVendorFile(twice->Updated, twice->Rows) == saved,
        "a saved vendor table reads back different");
  return 0;
}
