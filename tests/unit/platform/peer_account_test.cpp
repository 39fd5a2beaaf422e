// The system's answer for real loopback connections of this process: a live client socket is its own
// account's; one the client has closed has no owner any more. (Another account's client needs a second
// user: the start-up tests run one.)
#include "platform/peer_account.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <string_view>
#include <vector>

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
  PeerAccount owner() { return peerOwner(agent.local_endpoint(), agent.remote_endpoint()).account; }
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

std::vector<PeerAccount> accounts(const std::vector<SocketOwner>& owners) {
  std::vector<PeerAccount> out;
  for (const auto& o : owners) out.push_back(o.account);
  return out;
}

// A listener of this process is found by its port, for 127.0.0.1 and, on ::1, only for localhost; once
// closed, nothing listens there.
TEST(PeerAccount, ALoopbackListenerIsFoundByItsPortAndAddress) {
  const auto live = unknownPeerAdmitted() ? PeerAccount::unknown : PeerAccount::own;
  for (const char* loopback : {"127.0.0.1", "::1"}) {
    Connection c;
    if (!c.open(loopback)) {
      EXPECT_STREQ(loopback, "::1") << "no IPv4 loopback";
      continue;
    }
    unsigned short port = c.acceptor.local_endpoint().port();
    bool v4 = std::string_view(loopback) == "127.0.0.1";
    auto found = accounts(loopbackListeners(port, true));
    // Wine may or may not name the owner of a listener; what matters there is that it is found.
    if (unknownPeerAdmitted() && found.size() == 1) found[0] = live;
    EXPECT_EQ(found, std::vector<PeerAccount>{live}) << loopback;
    EXPECT_EQ(loopbackListeners(port, false).size(), v4 ? 1u : 0u) << loopback;
    c.acceptor.close();
    EXPECT_TRUE(loopbackListeners(port, true).empty()) << loopback;
  }
}

}  // namespace
}  // namespace qf::platform
