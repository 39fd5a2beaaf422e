#include "platform/listener.h"

namespace qf::platform {

// SO_REUSEADDR lets a restarted agent bind while the old connections linger in TIME_WAIT; it never
// lets two sockets listen on the same address here.
void claimListenAddress(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& ec) {
  acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec);
}

// Linux reserves no range of ports this way: an EACCES there is a privileged port or a security policy,
// which the system's own error text names well enough.
bool portReservedBySystem(const boost::asio::ip::tcp::endpoint&, const boost::system::error_code&) {
  return false;
}

}  // namespace qf::platform
