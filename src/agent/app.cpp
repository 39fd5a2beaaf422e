#include "agent/app.h"

#include <algorithm>
#include <memory>

#include "agent/constants.h"
#include "http/guard.h"
#include "http/router.h"
#include "platform/descriptors.h"
#include "platform/peer_account.h"

namespace qf {

std::set<std::string> allowedOrigins() {
  std::string domain(kSiteDomain);
  return {"https://" + domain, "https://www." + domain, "http://localhost", "http://127.0.0.1"};
}

namespace {

// A deep scan holds up to 300 probe sockets and 64 ping processes (their pipes) at once, beside the
// resolver's sockets, a vendor download and the data files.
constexpr std::size_t kDescriptorsForWork = 768;
// Far more than any browser opens (six per host, a few hundred in all): the rest are hostile or stuck.
constexpr std::size_t kMostConnections = 4096;

}  // namespace

ServerOptions serverOptions(std::size_t descriptorLimit) {
  ServerOptions options;
  std::size_t room = descriptorLimit == 0                        ? kMostConnections
                     : descriptorLimit > 2 * kDescriptorsForWork ? descriptorLimit - kDescriptorsForWork
                                                                 : descriptorLimit / 2;
  options.maxConnections = std::min(room, kMostConnections);
  return options;
}

bool ownAccountAdmitted(const boost::asio::ip::tcp::endpoint& local,
                        const boost::asio::ip::tcp::endpoint& remote) {
  switch (platform::peerAccount(local, remote)) {
    case platform::PeerAccount::own:
      return true;
    case platform::PeerAccount::other:
      return false;
    case platform::PeerAccount::unknown:
      break;
  }
  return platform::unknownPeerAdmitted();
}

ServerOptions serverOptionsForThisProcess() {
  auto options = serverOptions(platform::raiseDescriptorLimit());
  if (platform::peerAccountsChecked()) options.admitPeer = ownAccountAdmitted;
  return options;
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
