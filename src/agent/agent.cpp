#include "agent/agent.h"

#include "agent/constants.h"
#include "discovery/system_sources.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace qf {

Agent::Agent(AgentOptions options)
    : options_(std::move(options)),
      blocking_(std::make_unique<boost::asio::thread_pool>(24)),
      devicesWriter_(platform::writeFileAtomic),
      vendorsWriter_(platform::writeFileAtomic) {
  dataDir = options_.dataDir;
  sources_ = options_.sources ? options_.sources : makeSystemSources(*blocking_);
}

Agent::~Agent() {
  blocking_->join();
}

Result<std::unique_ptr<Agent>> newAgent(AgentOptions options) {
  if (options.dataDir.empty()) {
    auto config = platform::userConfigDir();
    if (!config) return config.error();
    options.dataDir = platform::joinPath(platform::joinPath(*config, kDataFolderParent), kDataFolder);
  }
  if (auto st = platform::makeDirs(options.dataDir)) return *st;
  auto agent = std::make_unique<Agent>(std::move(options));
  agent->loadDevices();
  agent->loadVendors();
  platform::releaseFreeMemory();
  return agent;
}

}  // namespace qf
