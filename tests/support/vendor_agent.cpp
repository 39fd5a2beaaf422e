#include "support/vendor_agent.h"

#include <stdexcept>

#include "platform/files.h"
#include "support/agent_in.h"
#include "vendors/vendor_file.h"

namespace qf::test {

std::unique_ptr<Agent> newVendorAgent(const TempDir& dir, const VendorAgentSetup& setup) {
  return agentIn(dir.path(),
                 {.ouiRegistryBase = setup.base, .ouiDownloadLimit = setup.limit, .ouiCaFile = setup.caFile});
}

void seedOldTable(Agent& a) {
  a.vendors().replace(kOldTable, oldImportTime());
}

TableState tableOf(Agent& a) {
  const auto table = a.vendors().snapshot();
  return {table->rows, table->updated};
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
