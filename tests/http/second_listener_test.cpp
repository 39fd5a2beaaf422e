// The server's second listener: the same handler on IPv6 loopback beside IPv4, nothing lost where the
// system has no such address, and a clear error where another socket holds it.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <thread>

#include "http/server.h"
#include "support/test_server.h"

namespace qf {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

bool hasIpv6Loopback() {
  asio::io_context io;
  tcp::acceptor probe(io);
  boost::system::error_code ec;
  probe.open(tcp::v6(), ec);
  if (!ec) probe.bind({asio::ip::address_v6::loopback(), 0}, ec);
  return !ec;
}

std::string statusOver(const asio::ip::address& address, unsigned short port) {
  asio::io_context io;
  tcp::socket s(io);
  s.connect({address, port});
  asio::write(s,
              asio::buffer(std::string("GET /x HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n")));
  std::string out;
  boost::system::error_code ec;
  asio::read(s, asio::dynamic_buffer(out), ec);
  return test::parseResponse(out).body;
}

TEST(SecondListener, ServesTheSameBesideIpv4AndIsLeftOutWhereTheAddressDoesNotExist) {
  if (!hasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
  asio::io_context io;
  Handler handler = [](Request&, Reply& w) -> asio::awaitable<void> {
    w.status = 200;
    w.body = "served";
    co_return;
  };
  HttpServer server(io, handler);
  ASSERT_TRUE(server.listen({asio::ip::make_address_v4("127.0.0.1"), 0}).ok());
  unsigned short port = server.port();
  // A documentation address this system does not have: nothing to hold, and no error.
  EXPECT_TRUE(server.listenBeside({asio::ip::make_address_v6("2001:db8::51"), port}).ok());
  ASSERT_TRUE(server.listenBeside({asio::ip::address_v6::loopback(), port}).ok());
  EXPECT_EQ(server.port(), port);
  // Held now: another server's attempt fails, and says where.
  HttpServer other(io, handler);
  auto taken = other.listenBeside({asio::ip::address_v6::loopback(), port});
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error().text.rfind("listen tcp [::1]:" + std::to_string(port) + ": ", 0), 0u)
      << taken.error().text;

  server.start(nullptr);
  std::thread runner([&io] { io.run(); });
  EXPECT_EQ(statusOver(asio::ip::make_address_v4("127.0.0.1"), port), "served");
  EXPECT_EQ(statusOver(asio::ip::address_v6::loopback(), port), "served");
  asio::post(io, [&] { server.stop(); });
  io.stop();
  runner.join();
}

}  // namespace
}  // namespace qf
