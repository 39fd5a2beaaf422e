#include "agent/agent.h"

#include "agent/constants.h"
#include "core/log.h"
#include "discovery/system_sources.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace qf {

namespace {

// Nothing else tells the user that a label answered "ok" has not reached the disk yet, nor that it has.
void reportSave(const std::string& path, const Status& outcome) {
  if (outcome.ok())
    logLine("Enregistrement de " + path + " reussi apres echec");
  else
    logLine("Echec de l'enregistrement de " + path + " : " + outcome.error().text);
}

}  // namespace

Agent::Agent(AgentOptions options)
    : options_(std::move(options)),
      blocking_(std::make_unique<BlockingPool>(24)),
      devices_({.dataDir = options_.dataDir,
                .writeFile = [this](const std::string& path,
                                    std::string_view bytes) { return writeDataFile(path, bytes); },
                .report = reportSave,
                .retryOn = blocking_->get_executor(),
                .retryWaits = options_.saveRetry}),
      vendors_(
          options_.dataDir,
          [this](const std::string& path, std::string_view bytes) { return writeDataFile(path, bytes); },
          reportSave) {
  dataDir_ = options_.dataDir;
  sources_ = options_.sources ? options_.sources : makeSystemSources(*blocking_);
}

Agent::~Agent() {
  devices_.stopRetry();  // a waiting retry would keep the pool from ending
  blocking_->join();
}

// A data folder removed while the agent runs (a user clearing out old settings) is made again: the
// registry in memory is the only copy left.
Status Agent::writeDataFile(const std::string& path, std::string_view bytes) {
  Status st = platform::writeFileAtomic(path, bytes);
  if (!st.ok() && !platform::fileExists(dataDir_) && platform::makeDirs(dataDir_).ok())
    st = platform::writeFileAtomic(path, bytes);
  return st;
}

Result<std::unique_ptr<Agent>> newAgent(AgentOptions options) {
  if (options.dataDir.empty()) {
    auto config = platform::userConfigDir();
    if (!config) return config.error();
    options.dataDir = platform::joinPath(platform::joinPath(*config, kDataFolderParent), kDataFolder);
  }
  if (auto st = platform::makeDirs(options.dataDir); !st.ok()) return st.error();
  auto agent = std::make_unique<Agent>(std::move(options));
  agent->devices().loadDevices();
  agent->vendors().loadVendors();
  platform::releaseFreeMemory();
  return agent;
}

}  // namespace qf
