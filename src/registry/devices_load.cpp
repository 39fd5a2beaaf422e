#include "registry/devices_load.h"

#include "platform/files.h"

namespace qf::registry {

namespace {

bool isBlank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

LoadedDevices readDevicesFile(const std::string& path, const std::string& corruptPath) {
  auto text = platform::readFile(path);
  // No access, or on Windows another program (antivirus, backup, sync) holding it open at logon.
  if (!text) return {std::nullopt, platform::fileExists(path)};
  auto decoded = decodeDevices(*text);
  // Without its kept copy, a damaged file is the only copy of the user's labels: it counts as unread, so
  // that it is moved aside rather than replaced by the first save.
  if (!decoded && !isBlank(*text) && !platform::writeFileAtomic(corruptPath, *text).ok())
    return {std::nullopt, true};
  return {std::move(decoded), false};
}

bool moveAside(const std::string& path, const std::string& keptPrefix) {
  constexpr int kMostKept = 10000;
  for (int n = 1; n <= kMostKept; ++n) {
    std::string kept = keptPrefix + std::to_string(n);
    if (!platform::fileExists(kept)) return platform::renameNoReplace(path, kept).ok();
  }
  return false;
}

}  // namespace qf::registry
