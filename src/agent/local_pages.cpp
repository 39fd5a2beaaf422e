#include "agent/local_pages.h"

#include <algorithm>

#include "agent/constants.h"
#include "agent/refusal_log.h"

namespace qf {

namespace {

using platform::PeerAccount;

bool anyOther(std::span<const platform::SocketOwner> listeners) {
  return std::any_of(listeners.begin(), listeners.end(),
                     [](const auto& l) { return l.account == PeerAccount::other; });
}

}  // namespace

bool localPageAdmitted(const LocalPage& page, std::span<const platform::SocketOwner> listeners,
                       bool unknownAdmitted) {
  if (anyOther(listeners)) return false;
  if (page.port == kListenPort) return true;
  if (listeners.empty()) return false;
  return unknownAdmitted || std::none_of(listeners.begin(), listeners.end(),
                                         [](const auto& l) { return l.account == PeerAccount::unknown; });
}

LocalPageCheck localPageCheck() {
  return [](const std::string& origin, const LocalPage& page) {
    auto listeners = platform::loopbackListeners(page.port, page.named);
    bool admitted = localPageAdmitted(page, listeners, platform::unknownPeerAdmitted());
    if (!admitted)
      for (const auto& l : listeners)
        if (l.account == PeerAccount::other) refusalLog().page(origin, l);
    return admitted;
  };
}

}  // namespace qf
