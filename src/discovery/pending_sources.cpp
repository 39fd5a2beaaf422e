// Placeholder so everything links while the real network sources are built.
#include "agent/agent.h"

namespace qf {
std::shared_ptr<ScanSources> makeSystemSources(boost::asio::thread_pool&) { return nullptr; }
}  // namespace qf
