// The system's answer for real loopback connections of this process: a live client socket is its own
// account's; one the client has closed has no owner any more. (Another account's client needs a second
// user: the start-up tests run one.)
#include "platform/peer_account.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

namespace qf::platform {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct Connection {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  tcp::socket client{io}, agent{io};
  bool open(const char* loopback) {
    boost::system::error_code ec;
    tcp::endpoint at(asio::ip::make_address(loopback), 0);
    acceptor.open(at.protocol(), ec);
    if (!ec) acceptor.bind(at, ec);
    if (!ec) acceptor.listen(4, ec);
    if (ec) return false;
    client.connect(acceptor.local_endpoint());
    acceptor.accept(agent);
    return true;
  }
  PeerAccount owner() { return peerAccount(agent.local_endpoint(), agent.remote_endpoint()); }
};

TEST(PeerAccount, ALiveClientIsOfItsOwnersAccountAndAClosedOneOfNone) {
  // Wine tells no owner for any connection: that is why it admits the clients it cannot place.
  const auto live = unknownPeerAdmitted() ? PeerAccount::unknown : PeerAccount::own;
  for (const char* loopback : {"127.0.0.1", "::1"}) {
    Connection c;
    if (!c.open(loopback)) {
      EXPECT_STREQ(loopback, "::1") << "no IPv4 loopback";
      continue;
    }
    EXPECT_EQ(c.owner(), live) << loopback;
    c.client.close();
    EXPECT_EQ(c.owner(), PeerAccount::unknown) << loopback;
  }
}

}  // namespace
}  // namespace qf::platform
