#include "http/guard.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "agent/origins.h"
#include "support/run_sync.h"

namespace qf {
namespace {

TEST(Guard, AllowedOriginsAreTheSite) {
  EXPECT_EQ(allowedOrigins(), (std::set<std::string>{"https://quillfen.fr", "https://www.quillfen.fr"}));
}

// Local pages are judged by the check alone, on the port their program listens on; every other origin
// by the exact set, without the check ever being asked.
TEST(Guard, OriginAdmission) {
  const auto allowed = allowedOrigins();
  struct Case {
    const char* origin;
    std::optional<LocalPage> page;  // what the check is asked about; nothing: not asked
  };
  const Case cases[] = {
      {"http://localhost", LocalPage{true, 80}},
      {"http://127.0.0.1", LocalPage{false, 80}},
      {"http://localhost:51337", LocalPage{true, 51337}},
      {"http://127.0.0.1:8080", LocalPage{false, 8080}},
      {"http://localhost:80", LocalPage{true, 80}},
      {"http://127.0.0.1:1", LocalPage{false, 1}},
      {"http://127.0.0.1:65535", LocalPage{false, 65535}},
      {"https://quillfen.fr", std::nullopt},
      {"https://www.quillfen.fr", std::nullopt},
      // Not an origin a browser sends for a local page: refused without a look.
      {"http://127.0.0.1:", std::nullopt},
      {"http://127.0.0.1:65536", std::nullopt},
      {"http://localhost:0", std::nullopt},
      {"http://localhost:08080", std::nullopt},
      {"http://localhost:80a", std::nullopt},
      {"http://localhost:+80", std::nullopt},
      // Past what the conversion to a number can hold: refused by its length before it is converted.
      {"http://localhost:99999999999999999999", std::nullopt},
      {"http://localhost:1000000000000000000000000000000000000000", std::nullopt},
      {"https://localhost:8443", std::nullopt},
      {"https://localhost", std::nullopt},
      {"http://192.168.1.10:8080", std::nullopt},
      {"null", std::nullopt},
      {"HTTP://LOCALHOST", std::nullopt},
      {"http://LOCALHOST:51337", std::nullopt},
      {"https://Quillfen.fr", std::nullopt},
      {"http://quillfen.fr", std::nullopt},
      {"https://quillfen.fr:443", std::nullopt},
      {"https://quillfen.fr.evil.example", std::nullopt},
      {"https://evilquillfen.fr", std::nullopt},
      {"http://127.0.0.1.evil.example", std::nullopt},
      {"http://127.0.0.10", std::nullopt},
      {"http://localhost.evil.example:80", std::nullopt},
      {"http://localhost/", std::nullopt},
      {" http://localhost", std::nullopt},
  };
  for (const auto& c : cases) {
    for (bool pageAdmitted : {true, false}) {
      std::vector<std::pair<std::string, LocalPage>> asked;
      LocalPageCheck check = [&](const std::string& origin, const LocalPage& page) {
        asked.emplace_back(origin, page);
        return pageAdmitted;
      };
      bool site = allowed.contains(c.origin);
      bool admitted = false;
      try {
        admitted = originAdmitted(allowed, check, c.origin);
      } catch (const std::exception& e) {
        ADD_FAILURE() << c.origin << ": the port's conversion threw (" << e.what()
                      << "), so its length was not bounded before it";
        continue;
      }
      EXPECT_EQ(admitted, site || (c.page && pageAdmitted)) << c.origin;
      ASSERT_EQ(asked.size(), c.page ? 1u : 0u) << c.origin;
      if (!c.page) continue;
      EXPECT_EQ(asked[0].first, c.origin);
      EXPECT_EQ(asked[0].second.named, c.page->named) << c.origin;
      EXPECT_EQ(asked[0].second.port, c.page->port) << c.origin;
    }
  }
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
  auto guarded = security(allowedOrigins(), {}, [](Request&, Reply& w) -> boost::asio::awaitable<void> {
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
