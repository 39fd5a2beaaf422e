#pragma once
// Agents for the vendor tests: a scratch data folder and the local registry stand-in, with a known
// old table in place so that tests see whether an import replaced it.
#include <chrono>
#include <memory>
#include <string>

#include "agent/agent.h"
#include "support/https_registry.h"
#include "support/temp_dir.h"

namespace qf::test {

inline const VendorMap kOldTable = {{"FFFFFF", "Old Maker"}};
inline WallTime oldImportTime() {
  return WallTime::at(std::chrono::sys_days{std::chrono::year{2020} / 1 / 2} + std::chrono::hours{3},
                      std::chrono::hours{1});
}

struct VendorAgentSetup {
  std::string base;  // the registry's address, which the lists' paths follow
  std::string caFile;
  std::chrono::seconds limit{20};
};

// A new agent (its data folder as it is), the old table not yet set.
std::unique_ptr<Agent> newVendorAgent(const TempDir& dir, const VendorAgentSetup& setup);
// Puts the old table and its time in place.
void seedOldTable(Agent& a);

struct TableState {
  VendorMap vendors;
  WallTime date;
};
TableState tableOf(Agent& a);  // table and time read together
// What vendors.json in the folder holds; an empty table and the zero time when it is missing.
TableState tableInFile(const TempDir& dir);
// Writes vendors.json as an import would have saved it.
void writeTableFile(const TempDir& dir, const VendorMap& vendors, const WallTime& date);
bool sameTime(const WallTime& a, const WallTime& b);

}  // namespace qf::test
