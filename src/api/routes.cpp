#include "api/routes.h"

#include <memory>

#include "agent/local_pages.h"
#include "api/handlers.h"
#include "http/guard.h"
#include "http/router.h"

namespace qf {

namespace {

using AgentHandler = boost::asio::awaitable<void> (*)(Agent&, Request&, Reply&);

Handler bind(Agent& agent, AgentHandler h) {
  return [&agent, h](Request& r, Reply& w) { return h(agent, r, w); };
}

}  // namespace

Handler makeAgentHandler(Agent& agent, std::set<std::string> origins) {
  auto router = std::make_shared<Router>();
  router->handle("/", bind(agent, api::localUI));
  router->handle("/api/status", "GET", bind(agent, api::status));
  router->handle("/api/scan", "POST", bind(agent, api::scan));
  router->handle("/api/devices", "GET", bind(agent, api::devicesAPI));
  router->handle("/api/device/label", "POST", bind(agent, api::labelDevice));
  router->handle("/api/vendors/update", "POST", bind(agent, api::updateVendors));
  Handler inner = [router](Request& r, Reply& w) { return router->handler()(r, w); };
  return security(std::move(origins), localPageCheck(), std::move(inner));
}

}  // namespace qf
