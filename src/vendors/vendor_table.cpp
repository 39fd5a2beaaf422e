#include <mutex>
#include <shared_mutex>

#include "agent/agent.h"
#include "platform/files.h"
#include "platform/temporary_names.h"
#include "vendors/vendor_file.h"

namespace qf {

std::string Agent::vendorForMAC(std::string_view mac) const {
  constexpr size_t kOUILength = 6;
  std::string oui;
  for (char c : mac) {
    if (c == ':') continue;
    oui += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    if (oui.size() == kOUILength) break;
  }
  if (oui.size() < kOUILength) return "";
  auto it = vendors.find(oui);
  return it == vendors.end() ? "" : it->second;
}

void Agent::loadVendors() {
  platform::removeStaleTemporaries(dataDir, kVendorsFile);
  auto text = platform::readFile(platform::joinPath(dataDir, kVendorsFile));
  if (!text) return;
  auto file = decodeVendorFile(*text);
  if (!file) return;
  vendors = std::move(file->Rows);
  vendorDate = file->Updated;
}

Status Agent::saveVendors() {
  std::uint64_t generation;
  std::string text;
  {
    std::shared_lock lock(mu);
    generation = vendorsWriter().nextGeneration();
    text = encodeVendorFile(vendorDate, vendors);
  }
  return vendorsWriter().write(platform::joinPath(dataDir, kVendorsFile), generation, text);
}

}  // namespace qf
