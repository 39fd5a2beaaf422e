#include "support/vendor_agent.h"

#include <mutex>
#include <shared_mutex>
#include <stdexcept>

#include "platform/files.h"
#include "vendors/vendor_file.h"

namespace qf::test {

std::unique_ptr<Agent> newVendorAgent(const TempDir& dir, const VendorAgentSetup& setup) {
  AgentOptions o;
  o.dataDir = dir.path();
  o.ouiRegistryUrl = setup.url;
  o.ouiCaFile = setup.caFile;
  o.ouiDownloadLimit = setup.limit;
  auto a = newAgent(std::move(o));
  if (!a) throw std::runtime_error(a.error().text);
  return std::move(*a);
}

void seedOldTable(Agent& a) {
  std::unique_lock lock(a.mu);
  a.vendors = kOldTable;
  a.vendorDate = oldImportTime();
}

TableState tableOf(Agent& a) {
  std::shared_lock lock(a.mu);
  return {a.vendors, a.vendorDate};
}

TableState tableInFile(const TempDir& dir) {
  auto text = platform::readFile(platform::joinPath(dir.path(), kVendorsFile));
  if (!text) return {};
  auto file = decodeVendorFile(*text);
  if (!file) throw std::runtime_error("vendors.json does not decode: " + file.error().text);
  return {file->Rows, file->Updated};
}

void writeTableFile(const TempDir& dir, const VendorMap& vendors, const WallTime& date) {
  std::string text = encodeVendorFile(date, vendors);
  if (auto st = platform::writeFileAtomic(platform::joinPath(dir.path(), kVendorsFile), text); !st.ok())
    throw std::runtime_error(st.error().text);
}

bool sameTime(const WallTime& a, const WallTime& b) {
  return a.zero == b.zero && a.utc == b.utc && a.offset == b.offset;
}

}  // namespace qf::test
