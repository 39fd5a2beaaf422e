#pragma once
// The agent with a scratch data folder, behind its real routes and guard, served on an ephemeral
// loopback port.
#include <memory>

#include "agent/agent.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace qf::test {

class AgentServer {
 public:
  // No sources: the real network's.
  explicit AgentServer(std::shared_ptr<ScanSources> sources = nullptr);
  Agent& agent() { return *agent_; }
  unsigned short port() const { return server_->port(); }

 private:
  TempDir dir_;
  std::unique_ptr<Agent> agent_;
  std::unique_ptr<TestServer> server_;
};

}  // namespace qf::test
