// The router and the request guard in front of the agent's routes, over real HTTP.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "support/agent_server.h"
#include "support/raw_client.h"

namespace qf {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;
using test::headersExcept;

const Headers kCors(const std::string& origin) {
  return {{"access-control-allow-headers", "Content-Type, X-Quillfen-Client"},
          {"access-control-allow-methods", "GET, POST, OPTIONS"},
          {"access-control-allow-origin", origin},
          {"access-control-allow-private-network", "true"},
          {"vary", "Origin"}};
}

Headers sorted(Headers h) {
  std::sort(h.begin(), h.end());
  return h;
}

Headers plus(Headers a, const Headers& b) {
  a.insert(a.end(), b.begin(), b.end());
  return sorted(std::move(a));
}

// What a refused origin gets: the common headers and nothing that would let the page read it.
Headers originRefusedHeaders() {
  return sorted({{"connection", "close"},
                 {"content-length", "21"},
                 {"content-type", "text/plain; charset=utf-8"},
                 {"x-content-type-options", "nosniff"}});
}

// A local page's server of this test's own account: only the port it listens on matters.
struct PageServer {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor{
      io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0)};
  std::string port() const { return std::to_string(acceptor.local_endpoint().port()); }
};

// A loopback port nothing listens on (one just let go).
std::string freePort() {
  PageServer gone;
  return gone.port();
}

class AgentFrame : public ::testing::Test {
 protected:
  test::AgentServer server;
  PageServer page;
  test::Response get(const std::string& target, Headers headers = {}, const std::string& method = "GET") {
    return test::request(server.port(), method, target, headers);
  }
};

TEST_F(AgentFrame, UnknownPathsReachThePageHandlerAnd404) {
  for (std::string path : {"/api/status/", "/favicon.ico", "/api", "/x?y=1"}) {
    auto r = get(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body, "404 page not found\n") << path;
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8") << path;
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << path;
  }
}

TEST_F(AgentFrame, UncleanPathsRedirectToTheCleanedPathWithQuery) {
  const std::pair<const char*, const char*> cases[] = {
      {"/api//status", "/api/status"},
      {"/api/../api/status", "/api/status"},
      {"/api/./status?x=1", "/api/status?x=1"},
      {"/api//%0d%0aX-Injected:%20yes", "/api/%0D%0AX-Injected:%20yes"},
  };
  for (const auto& [target, location] : cases) {
    auto r = get(target);
    EXPECT_EQ(r.status, 301) << target;
    EXPECT_EQ(r.header("Location"), location) << target;
    EXPECT_FALSE(r.has("X-Injected")) << target;
    EXPECT_EQ(r.header("Cache-Control"), "no-store") << target;  // the guard ran first
  }
  // The redirect runs no handler: a method the status handler would refuse is redirected too.
  EXPECT_EQ(get("/api//status", {}, "DELETE").status, 301);
}

TEST_F(AgentFrame, WithoutOriginOnlyTheCommonHeaders) {
  auto r = get("/api/status");
  EXPECT_EQ(r.status, 200);
  for (const auto& [name, value] : headersExcept(r)) EXPECT_FALSE(name.starts_with("access-control")) << name;
  EXPECT_FALSE(r.has("Vary"));
  EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
}

TEST_F(AgentFrame, AdmittedOriginsGetTheCorsHeadersOnEveryReply) {
  for (std::string origin : std::vector<std::string>{
           "http://localhost:" + page.port(), "http://127.0.0.1:" + page.port(), "http://localhost:51337",
           "http://127.0.0.1:51337", "https://quillfen.fr", "https://www.quillfen.fr"}) {
    auto ok = get("/api/status", {{"Origin", origin}});
    EXPECT_EQ(ok.status, 200) << origin;
    auto expected = plus(kCors(origin), {{"cache-control", "no-store"},
                                         {"connection", "close"},
                                         {"content-length", std::to_string(ok.body.size())},
                                         {"content-type", "application/json; charset=utf-8"},
                                         {"x-content-type-options", "nosniff"}});
    EXPECT_EQ(headersExcept(ok), expected) << origin;
    // The page can also read the refusals of the page handler and of a handler's method check.
    auto missing = get("/nope", {{"Origin", origin}});
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.header("Access-Control-Allow-Origin"), origin);
    auto method = get("/api/status", {{"Origin", origin}}, "POST");
    EXPECT_EQ(method.status, 405);
    EXPECT_EQ(method.body, "Method\n");
    EXPECT_EQ(method.header("Access-Control-Allow-Origin"), origin);
  }
}

TEST_F(AgentFrame, RefusedOriginsGet403WithNothingElseSet) {
  // A local page is refused when nothing listens where it would be served.
  for (std::string origin : std::vector<std::string>{
           "https://localhost:8443", "http://192.168.1.10:8080", "null", "HTTP://LOCALHOST",
           "https://QUILLFEN.FR", "http://127.0.0.1.evil.example", "http://quillfen.fr",
           "http://127.0.0.1:" + freePort(), "http://localhost:" + freePort()}) {
    for (std::string method : {"GET", "OPTIONS", "POST"}) {
      auto r = get("/api/status", {{"Origin", origin}}, method);
      EXPECT_EQ(r.status, 403) << origin << " " << method;
      EXPECT_EQ(r.body, "Origin non autorisee\n");
      EXPECT_EQ(headersExcept(r), originRefusedHeaders()) << origin << " " << method;
    }
  }
}

// A port too long for any number is refused by the guard like any other origin: were its conversion to
// fail past the guard, the reply would be a 500 without the common headers.
TEST_F(AgentFrame, AnOriginPortOfTwentyDigitsIsRefusedWithTheCommonHeaders) {
  for (std::string origin :
       {"http://localhost:99999999999999999999", "http://127.0.0.1:184467440737095516160"}) {
    auto r = get("/api/status", {{"Origin", origin}});
    EXPECT_EQ(r.status, 403) << origin << ": the port's length must be refused before it is converted";
    EXPECT_EQ(r.body, "Origin non autorisee\n") << origin;
    EXPECT_EQ(headersExcept(r), originRefusedHeaders()) << origin;
  }
}

TEST_F(AgentFrame, PreflightIsAnsweredByTheGuardOnAnyPath) {
  for (std::string path : {"/api/status", "/api/scan", "/nope", "/api//status"}) {
    std::string origin = "http://localhost:" + page.port();
    auto r = get(path, {{"Origin", origin}, {"Access-Control-Request-Method", "POST"}}, "OPTIONS");
    EXPECT_EQ(r.status, 204) << path;
    EXPECT_EQ(headersExcept(r), plus(kCors(origin), {{"cache-control", "no-store"},
                                                     {"connection", "close"},
                                                     {"x-content-type-options", "nosniff"}}))
        << path;
    EXPECT_EQ(r.raw.find("\r\n\r\n") + 4, r.raw.size()) << "no body";
  }
  auto bare = get("/api/status", {}, "OPTIONS");
  EXPECT_EQ(bare.status, 204);
  EXPECT_EQ(headersExcept(bare), sorted({{"cache-control", "no-store"},
                                         {"connection", "close"},
                                         {"x-content-type-options", "nosniff"}}));
}

TEST_F(AgentFrame, OptionsAsteriskNeverReachesTheGuard) {
  test::RawClient c(server.port());
  c.send("OPTIONS * HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: null\r\nConnection: close\r\n\r\n");
  auto r = test::parseResponse(c.readUntilClosed(std::chrono::seconds(5)).bytes);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "");
  EXPECT_FALSE(r.has("Cache-Control"));
}

TEST_F(AgentFrame, ForeignHostNamesAreRefused) {
  // A page whose own domain was rebound to 127.0.0.1 still names that domain in Host.
  for (std::string host : {"evil.example:51337", "attacker.example", "127.0.0.1.nip.io:51337"}) {
    test::RawClient c(server.port());
    c.send("GET /api/status HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    auto r = test::parseResponse(c.readUntilClosed(std::chrono::seconds(5)).bytes);
    EXPECT_EQ(r.status, 403) << host;
    EXPECT_EQ(r.body, "Hote non autorise\n") << host;
    EXPECT_FALSE(r.has("Cache-Control")) << host;
  }
  for (std::string host : {"localhost:" + std::to_string(server.port()), std::string("127.0.0.1:51337")}) {
    test::RawClient c(server.port());
    c.send("GET /api/status HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(test::parseResponse(c.readUntilClosed(std::chrono::seconds(5)).bytes).status, 200) << host;
  }
}

}  // namespace
}  // namespace qf
