#include "platform/windows/reserved_port.h"

#include <algorithm>
#include <boost/asio/error.hpp>

namespace qf::platform {

bool reservedPortRefusal(const boost::system::error_code& bindError, std::span<const OwnedSocket> listeners,
                         unsigned short port) {
  if (bindError != boost::asio::error::access_denied) return false;
  return std::none_of(listeners.begin(), listeners.end(),
                      [port](const OwnedSocket& row) { return row.local.port() == port; });
}

}  // namespace qf::platform
