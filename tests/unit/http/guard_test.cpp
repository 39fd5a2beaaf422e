#include "http/guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "agent/origins.h"
#include "support/run_sync.h"

namespace qf {
namespace {

TEST(Guard, AllowedOriginsAreTheSiteAndBareLoopback) {
  EXPECT_EQ(allowedOrigins(), (std::set<std::string>{"https://quillfen.fr", "https://www.quillfen.fr",
                                                     "http://localhost", "http://127.0.0.1"}));
}

TEST(Guard, OriginAdmission) {
  const auto allowed = allowedOrigins();
  const std::pair<const char*, bool> cases[] = {
      {"http://localhost", true},          {"http://127.0.0.1", true},
      {"https://quillfen.fr", true},       {"https://www.quillfen.fr", true},
      {"http://localhost:51337", true},    {"http://127.0.0.1:8080", true},
      {"http://127.0.0.1:", true},  // the prefix alone is a prefix
      {"https://localhost:8443", false},   {"https://localhost", false},
      {"http://192.168.1.10:8080", false}, {"null", false},
      {"HTTP://LOCALHOST", false},         {"http://LOCALHOST:51337", false},
      {"https://Quillfen.fr", false},      {"http://quillfen.fr", false},
      {"https://quillfen.fr:443", false},  {"https://quillfen.fr.evil.example", false},
      {"https://evilquillfen.fr", false},  {"http://127.0.0.1.evil.example", false},
      {"http://127.0.0.10", false},        {"http://localhost.evil.example:80", false},
      {"http://localhost/", false},        {" http://localhost", false},
  };
  for (const auto& [origin, admitted] : cases) EXPECT_EQ(originAdmitted(allowed, origin), admitted) << origin;
}

// Only the agent's own loopback names: a page that rebinds its own domain to 127.0.0.1 still sends
// its domain in Host and is refused.
TEST(Guard, HostAdmission) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1:51337", true},
      {"localhost:51337", true},
      {"LocalHost:51337", true},
      {"127.0.0.1", true},
      {"localhost", true},
      {"127.0.0.1:8080", true},
      {"evil.example:51337", false},
      {"evil.example", false},
      {"127.0.0.1.nip.io:51337", false},
      {"127.0.0.1:51337.evil.example", false},
      {"localhost.:51337", false},
      {"127.0.0.1:", false},
      {"127.0.0.1:123456", false},
      {"127.0.0.2:51337", false},
      {"[::1]:51337", false},
      {"0.0.0.0:51337", false},
      {"", false},
  };
  for (const auto& [host, admitted] : cases) EXPECT_EQ(hostAdmitted(host), admitted) << host;
}

// A failing handler's 500 keeps the guard's headers: without them the web site cannot read it.
TEST(Guard, HandlerFailureKeepsTheCommonHeaders) {
  auto guarded = security(allowedOrigins(), [](Request&, Reply& w) -> boost::asio::awaitable<void> {
    w.set("Content-Type", "application/json; charset=utf-8");
    w.set("X-Half-Done", "1");
    w.body = "{";
    throw std::runtime_error("handler failure");
    co_return;
  });
  Request req;
  req.method = "GET";
  req.headers = {{"Host", "127.0.0.1:51337"}, {"Origin", "https://quillfen.fr"}};
  Reply rep;
  test::runSync([&] { return guarded(req, rep); });
  EXPECT_EQ(rep.status, 500);
  EXPECT_EQ(rep.body, "500 Internal Server Error\n");
  auto header = [&](const char* name) { return rep.find(name) ? *rep.find(name) : std::string("(absent)"); };
  EXPECT_EQ(header("Access-Control-Allow-Origin"), "https://quillfen.fr");
  EXPECT_EQ(header("Access-Control-Allow-Private-Network"), "true");
  EXPECT_EQ(header("Vary"), "Origin");
  EXPECT_EQ(header("Cache-Control"), "no-store");
  EXPECT_EQ(header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(header("X-Half-Done"), "(absent)");
}

}  // namespace
}  // namespace qf
