#include "platform/windows/reserved_port.h"

#include <algorithm>
#include <boost/asio/error.hpp>

namespace qf::platform {

bool reservedPortRefusal(const boost::system::error_code& bindError,
                         std::optional<std::span<const OwnedSocket>> sockets, unsigned short port) {
  if (bindError != boost::asio::error::access_denied || !sockets) return false;
  return std::none_of(sockets->begin(), sockets->end(),
                      [port](const OwnedSocket& row) { return row.local.port() == port; });
}

}  // namespace qf::platform
