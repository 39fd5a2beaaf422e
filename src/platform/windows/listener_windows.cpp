#include "platform/listener.h"

#include <winsock2.h>

namespace qf::platform {

// On Windows SO_REUSEADDR would let a second socket bind the very same address (and which of the two
// then gets a connection is undefined); SO_EXCLUSIVEADDRUSE makes that second bind fail.
void claimListenAddress(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& ec) {
  using Exclusive = boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  acceptor.set_option(Exclusive(true), ec);
}

}  // namespace qf::platform
