#include "support/agent_server.h"

#include <stdexcept>

#include "agent/app.h"
#include "http/guard.h"

namespace qf::test {

AgentServer::AgentServer(std::shared_ptr<ScanSources> sources) {
  auto made = newAgent(AgentOptions{.dataDir = dir_.path(), .sources = std::move(sources)});
  if (!made) throw std::runtime_error(made.error().text);
  agent_ = std::move(*made);
  server_ = std::make_unique<TestServer>(makeAgentHandler(*agent_, allowedOrigins()));
}

}  // namespace qf::test
