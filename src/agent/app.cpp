#include "agent/app.h"

#include <memory>

#include "agent/constants.h"
#include "http/guard.h"
#include "http/router.h"

namespace qf {

std::set<std::string> allowedOrigins() {
  std::string domain(kSiteDomain);
  return {"https://" + domain, "https://www." + domain, "http://localhost", "http://127.0.0.1"};
}

Handler makeAgentHandler(Agent& agent, std::set<std::string> origins) {
  auto router = std::make_shared<Router>();
  auto route = [&](std::string path, boost::asio::awaitable<void> (Agent::*h)(Request&, Reply&)) {
    router->handle(std::move(path), [&agent, h](Request& r, Reply& w) { return (agent.*h)(r, w); });
  };
  route("/", &Agent::localUI);
  route("/api/status", &Agent::status);
  route("/api/scan", &Agent::scan);
  route("/api/devices", &Agent::devicesAPI);
  route("/api/device/label", &Agent::labelDevice);
  route("/api/vendors/update", &Agent::updateVendors);
  Handler inner = [router](Request& r, Reply& w) { return router->handler()(r, w); };
  return security(std::move(origins), std::move(inner));
}

}  // namespace qf
