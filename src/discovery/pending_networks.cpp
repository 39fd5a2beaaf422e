// Placeholder so everything links while local networks and status are built.
#include "agent/agent.h"
#include "json/writer.h"

namespace qf {
void writeJson(json::Writer& w, const NetworkInfo& n) { w.beginObject().member("name", n.Name).endObject(); }
std::vector<NetworkInfo> Agent::localNetworks() { return {}; }
boost::asio::awaitable<void> Agent::status(Request&, Reply& w) { w.status = 501; co_return; }
}  // namespace qf
