#pragma once
// A new agent on the given data folder, made by newAgent as the program makes it; the other options
// (scan sources, registry address, save retry) as the test gives them. Throws when it cannot be made.
#include <memory>
#include <stdexcept>
#include <string>

#include "agent/agent.h"

namespace qf::test {

inline std::unique_ptr<Agent> agentIn(const std::string& dir, AgentOptions options = {}) {
  options.dataDir = dir;
  auto agent = newAgent(std::move(options));
  if (!agent) throw std::runtime_error(agent.error().text);
  return std::move(*agent);
}

}  // namespace qf::test
