// Request bodies of POST /api/scan and POST /api/device/label, and the lenient record reader under
// them, on any bytes.
#include <string>

#include "api/label_request.h"
#include "api/scan_types.h"
#include "fuzz_check.h"
#include "json/reader.h"
#include "registry/devices_file.h"

namespace {

using namespace qf;
using fuzz::check;

// Every record reader on every object the value holds, at any depth.
void readRecords(const json::Value& v) {
  if (v.isArray()) {
    for (const auto& item : v.asArray()) readRecords(item);
  } else if (v.isObject()) {
    PersistedDevice d;
    readPersistedDevice(v, d);
    for (const auto& member : v.asObject()) {
      check(json::keyMatchesFold(member.name, member.name), "a member name does not match itself");
      readRecords(member.value);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  auto body = fuzz::text(data, size);
  readScanRequest(body);
  auto label = decodeLabelRequest(body);
  auto first = json::parseFirstValue(body);
  auto whole = json::parseWhole(body);
  check(!whole || first, "a whole value that has no first value");
  check(!label || first, "a label request read from a body that holds no value");
  if (first) readRecords(*first);
  // Key matching is symmetric: split the bytes into two names.
  auto half = body.substr(0, size / 2), rest = body.substr(size / 2);
  check(json::keyMatchesFold(half, rest) == json::keyMatchesFold(rest, half),
        "key matching is not symmetric");
  return 0;
}
