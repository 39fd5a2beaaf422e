#include "agent/server_options.h"

#include <algorithm>

#include "agent/refusal_log.h"
#include "platform/descriptors.h"
#include "platform/peer_account.h"

namespace qf {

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
  auto owner = platform::peerOwner(local, remote);
  switch (owner.account) {
    case platform::PeerAccount::own:
      return true;
    case platform::PeerAccount::other:
      refusalLog().client(owner);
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

}  // namespace qf
