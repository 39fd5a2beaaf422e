// Placeholder so everything links while the registry is built; replaced by the real registry.
#include "agent/agent.h"
#include "json/writer.h"

namespace qf {
void writeJson(json::Writer& w, const Device& d) { w.beginObject().member("ip", d.IP).endObject(); }
void writeJson(json::Writer& w, const PersistedDevice& d) { w.beginObject().member("known", d.Known).endObject(); }
std::string normalizeMAC(std::string_view) { return ""; }
std::string deviceKey(std::string_view, std::string_view ip) { return "ip:" + std::string(ip); }
void Agent::loadDevices() {}
void Agent::applyPersistence(Device&) {}
void Agent::labelMerge(const std::string&, std::string_view, std::string_view, std::string_view, bool) {}
void Agent::saveDevices() {}
std::string Agent::vendorForMAC(std::string_view) const { return ""; }
void Agent::loadVendors() {}
Status Agent::saveVendors() { return std::nullopt; }
boost::asio::awaitable<void> Agent::devicesAPI(Request&, Reply& w) { w.status = 501; co_return; }
boost::asio::awaitable<void> Agent::labelDevice(Request&, Reply& w) { w.status = 501; co_return; }
}  // namespace qf
