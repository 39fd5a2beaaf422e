// The server's account check: a client the decision refuses gets 403 and the connection's end before
// any handler runs; the decision is made once per connection, from the connection's two ends.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <mutex>

#include "http/server.h"
#include "support/raw_client.h"
#include "support/test_server.h"

namespace qf {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using tcp = asio::ip::tcp;

struct CountingHandler {
  std::atomic<int> calls{0};
  Handler handler() {
    return [this](Request& r, Reply& w) -> asio::awaitable<void> {
      ++calls;
      co_await r.readBody();
      w.status = 200;
      w.body = "served\n";
    };
  }
};

TEST(AccountCheck, ARefusedClientGetsTheRefusalWhateverItAsksAndNoHandlerRuns) {
  CountingHandler h;
  ServerOptions options;
  options.admitPeer = [](const tcp::endpoint&, const tcp::endpoint&) { return false; };
  test::TestServer server(h.handler(), options);
  const std::string requests[] = {
      "GET /api/devices HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
      "OPTIONS /api/device/label HTTP/1.1\r\nHost: localhost:51337\r\nOrigin: http://localhost:51337\r\n"
      "Access-Control-Request-Method: POST\r\n\r\n",
      "POST /api/device/label HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1:51337\r\n"
      "Content-Type: application/json\r\nContent-Length: "
      "37\r\n\r\n{\"mac\":\"AA:BB:CC:DD:EE:FF\",\"label\":1}",
      "OPTIONS * HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
      "",  // a client that sends nothing is told as well
  };
  for (const auto& bytes : requests) {
    test::RawClient client(server.port());
    ASSERT_TRUE(client.send(bytes));
    auto out = client.readUntilClosed(5000ms);
    EXPECT_TRUE(out.closed) << bytes;
    auto replies = test::splitResponses(out.bytes);
    ASSERT_EQ(replies.size(), 1u) << out.bytes;
    EXPECT_EQ(replies[0].status, 403);
    EXPECT_EQ(replies[0].body, "Utilisateur non autorise\n");
    // No CORS header: a page of the refused account cannot read the refusal either.
    EXPECT_EQ(test::headersExcept(replies[0]),
              (std::vector<std::pair<std::string, std::string>>{{"connection", "close"},
                                                                {"content-length", "25"},
                                                                {"content-type", "text/plain; charset=utf-8"},
                                                                {"x-content-type-options", "nosniff"}}))
        << bytes;
  }
  EXPECT_EQ(h.calls.load(), 0);
}

TEST(AccountCheck, TheDecisionIsMadeOncePerConnectionFromItsTwoEnds) {
  CountingHandler h;
  std::mutex m;
  std::vector<std::pair<tcp::endpoint, tcp::endpoint>> asked;
  ServerOptions options;
  options.admitPeer = [&](const tcp::endpoint& local, const tcp::endpoint& remote) {
    std::lock_guard lock(m);
    asked.emplace_back(local, remote);
    return true;
  };
  test::TestServer server(h.handler(), options);
  tcp::endpoint serverEnd(asio::ip::make_address_v4("127.0.0.1"), server.port());

  asio::io_context io;
  std::vector<tcp::endpoint> clientEnds;
  for (int connection = 0; connection < 2; ++connection) {
    tcp::socket s(io);
    s.connect(serverEnd);
    clientEnds.push_back(s.local_endpoint());
    std::string three;
    for (int i = 0; i < 3; ++i) three += "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    asio::write(s, asio::buffer(three));
    std::string got;
    char buf[4096];
    while (test::splitResponses(got).size() < 3) {
      boost::system::error_code ec;
      std::size_t n = s.read_some(asio::buffer(buf), ec);
      ASSERT_FALSE(ec) << ec.message();
      got.append(buf, n);
    }
  }
  EXPECT_EQ(h.calls.load(), 6);
  std::lock_guard lock(m);
  ASSERT_EQ(asked.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(asked[i].first, serverEnd);
    EXPECT_EQ(asked[i].second, clientEnds[i]);
  }
}

}  // namespace
}  // namespace qf
