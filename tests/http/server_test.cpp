// The HTTP server itself, with test handlers: framing, limits, time-outs, keep-alive, pipelining
// and the cancellation context.
#include "http/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/coroutines.h"
#include "support/raw_client.h"
#include "support/test_server.h"

namespace qf {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::RawClient;
using test::Response;
using test::TestServer;
using Clock = std::chrono::steady_clock;

// What the waiting handler saw, for the cancellation tests.
struct Probe {
  std::promise<void> started;
  std::promise<bool> finished;  // whether the request was cancelled when the handler went on
  Clock::time_point cancelledAt;
};

struct Handlers {
  std::atomic<int> calls{0};
  std::atomic<Probe*> probe{nullptr};
  CancelPtr lastCancel;
  std::mutex m;

  Handler handler() {
    return [this](Request& r, Reply& w) -> asio::awaitable<void> {
      ++calls;
      {
        std::lock_guard lock(m);
        lastCancel = r.cancel;
      }
      if (r.path == "/throw") throw std::runtime_error("handler failure");
      // Every path but this one asks for the body, as the agent's POST handlers do. Awaited in a plain
      // statement: GCC 12 work-around (core/coroutines.h).
      bool bodyRead = true;
      if (r.path != "/nobody") bodyRead = co_await r.readBody();
      if (!bodyRead) co_return;
      if (r.path == "/wait") {
        co_await waitForCancel(r, *probe.load(), std::chrono::seconds(10));
      } else if (r.path == "/sleep") {
        // Works for a while, then tells whether it was cancelled meanwhile.
        asio::steady_timer t(co_await asio::this_coro::executor, 300ms);
        co_await t.async_wait(errorAsValue);
        w.set("X-Cancelled", r.cancel->cancelled() ? "yes" : "no");
      }
      w.set("Content-Type", "text/plain; charset=utf-8");
      w.body = r.method + " " + r.path + " ?" + r.query + " " + std::to_string(r.body.size());
    };
  }

  static asio::awaitable<void> waitForCancel(Request& r, Probe& p, std::chrono::seconds limit) {
    auto ex = co_await asio::this_coro::executor;
    auto timer = std::make_shared<asio::steady_timer>(ex, limit);
    auto sub = CancelToken::onCancel(r.cancel, [timer, ex, &p] {
      p.cancelledAt = Clock::now();
      asio::post(ex, [timer] { timer->cancel(); });
    });
    p.started.set_value();
    co_await timer->async_wait(errorAsValue);
    p.finished.set_value(r.cancel->cancelled());
  }
};

std::string get(const std::string& target, const std::string& extra = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

TEST(Server, RepliesCarryLengthTypeAndDate) {
  Handlers h;
  TestServer server(h.handler());
  auto r = test::request(server.port(), "GET", "/a%20b?x=1&y=%41");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "GET /a b ?x=1&y=%41 0");
  EXPECT_EQ(
      test::headersExcept(r),
      (decltype(test::headersExcept(r)){
          {"connection", "close"}, {"content-length", "21"}, {"content-type", "text/plain; charset=utf-8"}}));
  EXPECT_TRUE(r.header("Date").ends_with(" GMT")) << r.header("Date");
}

TEST(Server, OptionsAsteriskIsAnsweredWithoutTheHandler) {
  Handlers h;
  TestServer server(h.handler());
  RawClient c(server.port());
  c.send(
      "OPTIONS * HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: https://evil.example\r\nConnection: close\r\n\r\n");
  auto out = c.readUntilClosed(5s);
  auto r = test::parseResponse(out.bytes);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Length"), "0");
  EXPECT_TRUE(out.bytes.ends_with("\r\n\r\n"));
  EXPECT_EQ(h.calls, 0);
}

TEST(Server, HeadGetsTheHeadersWithoutTheBody) {
  Handlers h;
  TestServer server(h.handler());
  RawClient c(server.port());
  c.send("HEAD /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  auto out = c.readUntilClosed(5s);
  auto r = test::parseResponse(out.bytes, true);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Length"), "15");  // of "HEAD /hello ? 0"
  EXPECT_EQ(out.bytes.find("\r\n\r\n") + 4, out.bytes.size()) << out.bytes;
}

TEST(Server, HandlerFailureIs500AndTheConnectionStaysUsable) {
  Handlers h;
  TestServer server(h.handler());
  RawClient c(server.port());
  c.send(get("/throw") + get("/next", "Connection: close\r\n"));
  auto replies = c.readResponses(2, 5s);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].status, 500);
  EXPECT_EQ(replies[1].status, 200);
  EXPECT_EQ(replies[1].body, "GET /next ? 0");
}

TEST(Server, MalformedRequestsGet400AndTheConnectionCloses) {
  const char* cases[] = {
      "GARBAGE\r\n\r\n",
      "GET / HTTP/1.1\r\nNo colon here\r\n\r\n",
      "GET / HTTP/1.1\r\nContent-Length: abc\r\n\r\n",
      "GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
      "GET /\x01 HTTP/1.1\r\n\r\n",
      "GET /%zz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
      "GET /a%2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
      "GET noslash HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
      "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
      // A body whose last transfer coding is not chunked has no length the server could trust.
      "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\nGET /hidden HTTP/1.1\r\n\r\n",
      "POST / HTTP/1.1\r\nTransfer-Encoding: chunked, identity\r\n\r\n0\r\n\r\n",
      "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n0\r\n\r\n",
      "GET / HTTP/1.1\r\nTransfer-Encoding: \r\n\r\n",
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nBAD REQUEST FOLLOWS\r\n\r\n",
  };
  Handlers h;
  TestServer server(h.handler());
  for (std::string bytes : cases) {
    RawClient c(server.port());
    c.send(bytes);
    auto out = c.readUntilClosed(5s);
    EXPECT_TRUE(out.closed) << bytes;
    // The last case has one good request before the bad one.
    auto replies = test::splitResponses(out.bytes);
    ASSERT_FALSE(replies.empty()) << bytes;
    const auto& r = replies.back();
    EXPECT_EQ(r.status, 400) << bytes;
    EXPECT_EQ(r.body, "400 Bad Request") << bytes;
    EXPECT_EQ(r.header("Connection"), "close") << bytes;
  }
}

// Chunked as the last coding frames the body, whatever codings come before it and in however many fields.
TEST(Server, TransferCodingsEndingInChunkedAreRead) {
  Handlers h;
  TestServer server(h.handler());
  for (std::string codings : {"chunked", "gzip, chunked", "gzip\r\nTransfer-Encoding: chunked"}) {
    RawClient c(server.port());
    c.send("POST /b HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: " + codings +
           "\r\n\r\n3\r\nabc\r\n0\r\n\r\n" + get("/next", "Connection: close\r\n"));
    auto replies = c.readResponses(2, 5s);
    ASSERT_EQ(replies.size(), 2u) << codings;
    EXPECT_EQ(replies[0].body, "POST /b ? 3") << codings;
    EXPECT_EQ(replies[1].body, "GET /next ? 0") << codings;
  }
}

TEST(Server, HeaderBeyondTheLimitGets431) {
  Handlers h;
  TestServer server(h.handler());
  // The default limit is 1 MiB for the whole header.
  for (auto [size, status] : {std::pair{1048576 - 1024, 200}, std::pair{1048576 + 1024, 431}}) {
    RawClient c(server.port());
    c.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + std::string(size, 'a') +
           "\r\nConnection: close\r\n\r\n");
    auto out = c.readUntilClosed(10s);
    EXPECT_TRUE(out.closed);
    auto r = test::parseResponse(out.bytes);
    EXPECT_EQ(r.status, status) << size;
    if (status == 431) EXPECT_EQ(r.body, "431 Request Header Fields Too Large");
  }
}

TEST(Server, BodyIsReadWholeAndItsFirstMebibyteKept) {
  std::mutex m;
  std::string kept;
  TestServer server([&](Request& r, Reply& w) -> asio::awaitable<void> {
    co_await r.readBody();
    std::lock_guard lock(m);
    kept = r.body;
    w.body = std::to_string(r.body.size());
  });
  std::string body;
  for (int i = 0; body.size() < 1536 * 1024; ++i) body += std::to_string(i) + ",";
  std::string chunked;
  for (std::size_t at = 0; at < body.size(); at += 100000) {
    std::string part = body.substr(at, 100000);
    char size[16];
    std::snprintf(size, sizeof size, "%zx", part.size());
    chunked += std::string(size) + "\r\n" + part + "\r\n";
  }
  chunked += "0\r\n\r\n";
  const std::string framings[] = {
      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
      "Transfer-Encoding: chunked\r\n\r\n" + chunked,
  };
  for (const auto& framing : framings) {
    RawClient c(server.port());
    // A second request on the same connection is only read right if the whole first body was consumed.
    c.send("POST /big HTTP/1.1\r\nHost: 127.0.0.1\r\n" + framing + get("/small", "Connection: close\r\n"));
    auto replies = c.readResponses(2, 10s);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].body, "1048576");
    EXPECT_EQ(replies[1].body, "0");
  }
  // The kept bytes are the first ones (of the last request).
  RawClient c(server.port());
  c.send("POST /big HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body);
  ASSERT_EQ(c.readResponses(1, 10s).size(), 1u);
  std::lock_guard lock(m);
  EXPECT_TRUE(kept == body.substr(0, 1048576));
}

TEST(Server, ExpectContinueGetsAnInterimReplyWhenTheHandlerAsksForTheBody) {
  Handlers h;
  TestServer server(h.handler());
  RawClient c(server.port());
  c.send("POST /up HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n");
  auto interim = c.readResponses(1, 5s);
  ASSERT_EQ(interim.size(), 1u);
  EXPECT_EQ(interim[0].raw, "HTTP/1.1 100 Continue\r\n\r\n");
  c.send("abc");
  auto replies = c.readResponses(1, 5s);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].body, "POST /up ? 3");
}

// A handler that needs no body answers without waiting for it. The connection then goes on once the
// body has been read past, or ends: at once when the client still waits for the go-ahead to send it, after
// the header time-out when it never comes.
TEST(Server, HandlerThatReadsNoBodyAnswersAtOnce) {
  Handlers h;
  TestServer server(h.handler(), [] {
    ServerOptions o;
    o.headerTimeout = 500ms;
    return o;
  }());
  const std::string head = "POST /nobody HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n";
  {
    RawClient c(server.port());
    c.send(head + "\r\n");
    auto first = c.readResponses(1, 5s);
    ASSERT_EQ(first.size(), 1u) << "the reply waited for the body";
    EXPECT_EQ(first[0].body, "POST /nobody ? 0");
    c.send("0123456789" + get("/next", "Connection: close\r\n"));
    auto next = c.readResponses(1, 5s);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].body, "GET /next ? 0");
  }
  {
    RawClient c(server.port());
    c.send(head + "Expect: 100-continue\r\n\r\n");
    auto out = c.readUntilClosed(5s);
    EXPECT_TRUE(out.closed);
    auto replies = test::splitResponses(out.bytes);
    ASSERT_EQ(replies.size(), 1u) << out.bytes;
    EXPECT_EQ(replies[0].status, 200);
    EXPECT_EQ(replies[0].header("Connection"), "close");
  }
  {
    RawClient c(server.port());
    c.send(head + "\r\n01234");
    ASSERT_EQ(c.readResponses(1, 5s).size(), 1u);
    auto out = c.readUntilClosed(5s);
    EXPECT_TRUE(out.closed) << "a body that never ends must not hold the connection";
  }
}

// What a handler hands over to the reply stays alive until the reply has been written.
TEST(Server, ReplyHoldsAreReleasedOnlyOnceTheReplyIsWritten) {
  std::weak_ptr<int> hold;
  std::atomic<bool> returned{false};
  std::mutex m;
  TestServer server([&](Request&, Reply& w) -> asio::awaitable<void> {
    auto token = std::make_shared<int>(1);
    {
      std::lock_guard lock(m);
      hold = token;
    }
    w.holds.push_back(token);
    w.body.assign(32 << 20, 'x');  // more than the socket buffers take while the client does not read
    returned = true;
    co_return;
  });
  RawClient c(server.port());
  c.send(get("/big", "Connection: close\r\n"));
  auto deadline = Clock::now() + 10s;
  while (!returned && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(returned);
  {
    std::lock_guard lock(m);
    EXPECT_FALSE(hold.expired()) << "released while the reply was still being written";
  }
  auto out = c.readUntilClosed(10s);
  EXPECT_TRUE(out.closed);
  EXPECT_GT(out.bytes.size(), std::size_t(32 << 20));
  std::lock_guard lock(m);
  EXPECT_TRUE(hold.expired());
}

// A client that has the whole reply may send its next request at once, on any connection: by then the
// holds must be gone, however late the server's threads come back to the finished write. The hold waits
// (bounded) for the client to say it has read the whole reply; it must never hear that. The same holds
// for the server's own 400 when the body the handler reads breaks the framing.
TEST(Server, ReplyHoldsAreReleasedBeforeTheClientHasTheWholeReply) {
  struct Hold {
    explicit Hold(std::shared_future<void> f) : clientHasReply(std::move(f)) {}
    std::shared_future<void> clientHasReply;
    std::promise<bool> released;  // whether the client had the whole reply when the hold went
    ~Hold() { released.set_value(clientHasReply.wait_for(1s) == std::future_status::ready); }
  };
  const std::pair<std::string, int> cases[] = {
      {get("/one"), 200},
      {"POST /one HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
  };
  for (const auto& [request, status] : cases) {
    std::promise<void> clientHasReply;
    auto hold = std::make_shared<Hold>(clientHasReply.get_future().share());
    auto released = hold->released.get_future();
    TestServer server([&hold](Request& r, Reply& w) -> asio::awaitable<void> {
      w.holds.push_back(std::move(hold));
      co_await r.readBody();
      w.body = "answer";
    });
    RawClient c(server.port());
    c.send(request);
    auto replies = c.readResponses(1, 5s);
    ASSERT_EQ(replies.size(), 1u) << request;
    EXPECT_EQ(replies[0].status, status) << request;
    clientHasReply.set_value();
    ASSERT_EQ(released.wait_for(5s), std::future_status::ready) << "the hold was never released\n" << request;
    EXPECT_FALSE(released.get()) << "the client read the whole reply while the hold was still held\n"
                                 << request;
  }
}

// Only one agent can listen on an address: a second one must fail rather than share the port.
TEST(Server, SecondListenerOnTheSameAddressFails) {
  asio::io_context io;
  HttpServer one(io, [](Request&, Reply&) -> asio::awaitable<void> { co_return; });
  ASSERT_TRUE(one.listen({asio::ip::make_address_v4("127.0.0.1"), 0}).ok());
  HttpServer two(io, [](Request&, Reply&) -> asio::awaitable<void> { co_return; });
  auto refused = two.listen({asio::ip::make_address_v4("127.0.0.1"), one.port()});
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().text.find("listen tcp 127.0.0.1:" + std::to_string(one.port())),
            std::string::npos)
      << refused.error().text;
}

// Short time-outs so the tests stay quick; the product uses 5 s and 30 s.
ServerOptions shortTimeouts(std::chrono::milliseconds header, std::chrono::milliseconds idle) {
  ServerOptions o;
  o.headerTimeout = header;
  o.idleTimeout = idle;
  return o;
}

TEST(ServerTimeouts, SilentOrIncompleteHeaderIsCutWithoutReply) {
  Handlers h;
  TestServer server(h.handler(), shortTimeouts(300ms, 3000ms));
  for (std::string bytes : {std::string(), std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n")}) {
    auto start = Clock::now();  // before the connection exists, so before the server's timer starts
    RawClient c(server.port());
    if (!bytes.empty()) c.send(bytes);
    auto out = c.readUntilClosed(10s);
    EXPECT_TRUE(out.closed);
    EXPECT_EQ(out.bytes, "");
    // The header time-out, not the idle one, applies before the first request.
    auto cut = std::chrono::duration_cast<std::chrono::milliseconds>(out.end - start);
    EXPECT_GE(cut, 300ms);
    EXPECT_LT(cut, 2500ms);
    std::printf("[ figures ] header cut after %lld ms (time-out 300 ms)\n", (long long)cut.count());
  }
  EXPECT_EQ(h.calls, 0);
}

TEST(ServerTimeouts, LateAndTrickledHeaderIsCutAtTheDeadline) {
  Handlers h;
  TestServer server(h.handler(), shortTimeouts(3000ms, 30000ms));
  RawClient c(server.port());
  // Silence for 2.8 s, then one byte every 50 ms (6 s for the whole header): the server cuts it 3 s
  // after the connection started, not 3 s after the first byte, nor ever after the latest one.
  std::string header = "GET / HTTP/1.1\r\nX-Slow: " + std::string(120, 'a');
  auto start = Clock::now();
  std::this_thread::sleep_for(2800ms);
  std::size_t sent = 0;
  while (sent < header.size() && Clock::now() - start < 10s && c.send(header.substr(sent, 1))) {
    ++sent;
    std::this_thread::sleep_for(50ms);
  }
  auto out = c.readUntilClosed(5s);
  auto total = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_LT(sent, header.size());
  EXPECT_EQ(out.bytes, "");
  EXPECT_LT(total, 4500ms);
  std::printf("[ figures ] late, trickled header cut after %lld ms (time-out 3000 ms)\n",
              (long long)total.count());
}

TEST(ServerTimeouts, KeptAliveConnectionClosesWhenIdle) {
  Handlers h;
  TestServer server(h.handler(), shortTimeouts(200ms, 800ms));
  RawClient c(server.port());
  auto start = Clock::now();  // before the request, so before the reply starts the server's idle timer
  c.send(get("/one"));
  ASSERT_EQ(c.readResponses(1, 5s).size(), 1u);
  auto out = c.readUntilClosed(10s);
  EXPECT_TRUE(out.closed);
  EXPECT_EQ(out.bytes, "");
  auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(out.end - start);
  EXPECT_GE(idle, 800ms);  // the idle time-out, not the header one
  std::printf("[ figures ] idle connection closed after %lld ms (time-out 800 ms)\n",
              (long long)idle.count());
}

// Beyond the cap a newcomer is told why and closed, whatever it sends; once a held connection ends its
// place is free again.
TEST(ServerLimits, ConnectionsBeyondTheCapAreRefusedWith503) {
  Handlers h;
  ServerOptions options;
  options.maxConnections = 3;
  TestServer server(h.handler(), options);
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawClient>(server.port()));
    held.back()->send(get("/held"));
    ASSERT_EQ(held.back()->readResponses(1, 5s).size(), 1u);  // served, and kept alive
  }
  auto refused = test::parseResponse(test::rawExchange(server.port(), get("/late"), 5s));
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body, "503 Service Unavailable");
  EXPECT_EQ(refused.header("Connection"), "close");
  EXPECT_EQ(h.calls, 3);

  held.pop_back();
  int status = 0;
  for (auto until = Clock::now() + 5s; status != 200 && Clock::now() < until;)
    status = test::request(server.port(), "GET", "/again").status;
  EXPECT_EQ(status, 200);
}

TEST(ServerConcurrency, KeepAliveAndPipelinedRequestsAnsweredInOrder) {
  Handlers h;
  TestServer server(h.handler());
  RawClient c(server.port());
  c.send(get("/a"));
  auto first = c.readResponses(1, 5s);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].body, "GET /a ? 0");
  // Three at once, one of them slow and one with a body; the last asks to close.
  c.send(get("/sleep") + "POST /b?q HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n\r\nbody" +
         get("/c", "Connection: close\r\n"));
  auto out = c.readUntilClosed(10s);
  EXPECT_TRUE(out.closed);
  auto replies = test::splitResponses(out.bytes);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0].body, "GET /sleep ? 0");
  EXPECT_EQ(replies[0].header("X-Cancelled"), "no");  // pipelined bytes are not a client going away
  EXPECT_EQ(replies[1].body, "POST /b ?q 4");
  EXPECT_EQ(replies[2].body, "GET /c ? 0");
}

TEST(ServerConcurrency, ClientClosingCancelsTheRunningRequest) {
  Handlers h;
  TestServer server(h.handler());
  Probe probe;
  h.probe = &probe;
  auto finished = probe.finished.get_future();
  RawClient c(server.port());
  c.send(get("/wait"));
  ASSERT_EQ(probe.started.get_future().wait_for(5s), std::future_status::ready);
  auto closedAt = Clock::now();
  c.close();
  ASSERT_EQ(finished.wait_for(2s), std::future_status::ready) << "no cancellation within 2 s";
  EXPECT_TRUE(finished.get());
  auto ms = std::chrono::duration<double, std::milli>(probe.cancelledAt - closedAt).count();
  std::printf("[ figures ] request cancelled %.2f ms after the client closed\n", ms);
}

TEST(ServerConcurrency, RequestIsCancelledOnceItsHandlerReturns) {
  Handlers h;
  TestServer server(h.handler());
  auto r = test::request(server.port(), "GET", "/quick");
  EXPECT_EQ(r.status, 200);
  std::lock_guard lock(h.m);
  ASSERT_TRUE(h.lastCancel);
  EXPECT_TRUE(h.lastCancel->cancelled());
}

TEST(ServerConcurrency, ManyClientsAtOnce) {
  Handlers h;
  TestServer server(h.handler());
  std::vector<std::thread> clients;
  std::atomic<int> ok{0};
  for (int t = 0; t < 8; ++t)
    clients.emplace_back([&, t] {
      RawClient c(server.port());
      std::string all;
      for (int i = 0; i < 20; ++i) all += get("/t" + std::to_string(t) + "-" + std::to_string(i));
      c.send(all);
      auto replies = c.readResponses(20, 10s);
      bool good = replies.size() == 20;
      for (int i = 0; good && i < 20; ++i)
        good = replies[i].body == "GET /t" + std::to_string(t) + "-" + std::to_string(i) + " ? 0";
      if (good) ++ok;
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(ok, 8);
}

}  // namespace
}  // namespace qf
