// Placeholder so everything links while the scan pipeline is built.
#include "agent/agent.h"

namespace qf {
boost::asio::awaitable<Result<std::vector<Device>>> Agent::scanCIDR(CancelPtr, std::string, bool) {
  co_return Error{"pending"};
}
boost::asio::awaitable<void> Agent::scan(Request&, Reply& w) { w.status = 501; co_return; }
}  // namespace qf
