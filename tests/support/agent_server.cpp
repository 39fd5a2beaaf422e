#include "support/agent_server.h"

#include "agent/origins.h"
#include "api/routes.h"
#include "support/agent_in.h"

namespace qf::test {

AgentServer::AgentServer(std::shared_ptr<ScanSources> sources) {
  agent_ = agentIn(dir_.path(), {.sources = std::move(sources)});
  server_ = std::make_unique<TestServer>(makeAgentHandler(*agent_, allowedOrigins()));
}

}  // namespace qf::test
