// devices.json as the agent loads it at start, from a file holding the bytes: a damaged file is kept
// aside whole, and what was read saves to a text that reads back to the same registry.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "fuzz_check.h"
#include "platform/files.h"
#include "registry/devices_file.h"
#include "registry/devices_load.h"

namespace {

using namespace qf;
using fuzz::asSaved;
using fuzz::check;

struct Folder {
  Folder() {
    // Under TMPDIR, which scripts/fuzz.sh points into its work folder: a run that ends on a finding
    // leaves nothing behind elsewhere.
    std::string name = (std::filesystem::temp_directory_path() / "qf-fuzz-devices-XXXXXX").string();
    check(mkdtemp(name.data()) != nullptr, "no temporary folder");
    path = name;
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

bool isBlank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The registry as a save and reload must give it back: every text as saved, and keys that become one
// after that holding the record written last, as the file lists keys in byte order.
DeviceMap savedRegistry(const DeviceMap& loaded) {
  DeviceMap out;
  for (const auto& [key, d] : loaded)
    out.insert_or_assign(asSaved(key),
                         PersistedDevice{asSaved(d.MAC), asSaved(d.IP), asSaved(d.UserLabel), d.Known,
                                         asSaved(d.FirstSeen), asSaved(d.LastSeen), d.SeenCount});
  return out;
}

bool sameRecords(const DeviceMap& a, const DeviceMap& b) {
  auto fields = [](const PersistedDevice& d) {
    return std::tie(d.MAC, d.IP, d.UserLabel, d.Known, d.FirstSeen, d.LastSeen, d.SeenCount);
  };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const auto& x, const auto& y) {
    return x.first == y.first && fields(x.second) == fields(y.second);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static Folder folder;
  auto bytes = fuzz::text(data, size);
  std::string file = folder.path + "/devices.json", corrupt = folder.path + "/devices.json.corrupt";
  std::filesystem::remove(corrupt);
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(size));

  auto loaded = registry::readDevicesFile(file, corrupt);
  check(!loaded.unread, "a readable file reported unreadable");
  auto kept = platform::readFile(corrupt);
  if (!loaded.devices) {
    check(isBlank(bytes) || (kept && *kept == bytes), "a damaged file was not kept aside whole");
    return 0;
  }
  check(!kept, "a file that was read was kept aside as damaged");
  // Saving writes invalid UTF-8 as the escape \ufffd, which reads back as U+FFFD and is saved as its
  // UTF-8 bytes from then on: one save and reload gives every record back, field by field, with only
  // that change; after it, saving and reloading change nothing.
  auto once = decodeDevices(encodeDevices(*loaded.devices));
  check(once.has_value(), "a saved registry does not read back");
  check(sameRecords(*once, savedRegistry(*loaded.devices)), "a saved registry reads back with other records");
  std::string saved = encodeDevices(*once);
  auto twice = decodeDevices(saved);
  check(twice.has_value() && encodeDevices(*twice) == saved, "a saved registry reads back different");
  return 0;
}
