// Request bodies of POST /api/scan and POST /api/device/label, and the lenient record reader under
// them, on any bytes.
#include <string>

#include "api/label_request.h"
#include "api/scan_types.h"
#include "fuzz_check.h"
#include "json/first_value.h"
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
  // A handler acts once the watch calls the first value complete: what it reads of the body so far must
  // be what it would read of the whole body. The body arrives a byte at a time.
  json::FirstValueWatch watch;
  for (std::size_t k = 0; k <= size; ++k) {
    if (!watch.complete(body.substr(0, k))) continue;
    auto sofar = body.substr(0, k);
    check(bool(json::parseFirstValue(sofar)), "a complete first value that does not decode");
    auto scanSoFar = readScanRequest(sofar), scanWhole = readScanRequest(body);
    check(scanSoFar.CIDR == scanWhole.CIDR && scanSoFar.Deep == scanWhole.Deep,
          "a scan body read early differs from the whole");
    auto labelSoFar = decodeLabelRequest(sofar);
    check(bool(labelSoFar) == bool(label), "a label body read early differs from the whole");
    if (label)
      check(labelSoFar->MAC == label->MAC && labelSoFar->IP == label->IP &&
                labelSoFar->UserLabel == label->UserLabel && labelSoFar->Known == label->Known,
            "a label body read early differs from the whole");
    break;
  }
  // Key matching is symmetric: split the bytes into two names.
  auto half = body.substr(0, size / 2), rest = body.substr(size / 2);
  check(json::keyMatchesFold(half, rest) == json::keyMatchesFold(rest, half),
        "key matching is not symmetric");
  return 0;
}
