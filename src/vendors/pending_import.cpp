// Placeholder so everything links while the OUI import is built; replaced by the real import.
#include "agent/agent.h"

namespace qf {
Status Agent::downloadVendors() {
  return Error{"pending"};
}
void Agent::ensureVendorDB() {}
boost::asio::awaitable<void> Agent::updateVendors(Request&, Reply& w) {
  w.status = 501;
  co_return;
}
}  // namespace qf
