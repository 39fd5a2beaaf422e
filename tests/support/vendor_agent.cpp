#include "support/vendor_agent.h"

#include <mutex>
#include <shared_mutex>
#include <stdexcept>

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

}  // namespace qf::test
