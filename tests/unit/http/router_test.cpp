#include "http/router.h"

#include <gtest/gtest.h>

#include "support/run_sync.h"

namespace qf {
namespace {

TEST(CleanPath, ResolvesEmptyDotAndDotDotSegments) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/"},
      {"/api/status", "/api/status"},
      {"/api/status/", "/api/status/"},
      {"//", "/"},
      {"/api//status", "/api/status"},
      {"/api/../api/status", "/api/status"},
      {"/api/./status", "/api/status"},
      {"/..", "/"},
      {"/../../x", "/x"},
      {"/a//b//", "/a/b/"},
      {"/a/b/..", "/a/"},
      {"/a/.", "/a/"},
      {"/a/..b/.c", "/a/..b/.c"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(cleanPath(in), out) << in;
}

struct Routed {
  std::string hit;  // which handler ran, "" for none
  Reply reply;
};

Routed route(const std::string& path, const std::string& query = "", bool withRoot = true) {
  Routed out;
  Router router;
  auto record = [&out](std::string name) {
    return [&out, name](Request&, Reply&) -> boost::asio::awaitable<void> {
      out.hit = name;
      co_return;
    };
  };
  if (withRoot) router.handle("/", record("root"));
  router.handle("/api/status", record("status"));
  router.handle("/api/scan", record("scan"));
  Request r;
  r.method = "GET";
  r.path = path;
  r.query = query;
  test::runSync([&] { return router.handler()(r, out.reply); });
  return out;
}

TEST(Router, ExactPathsAndEverythingElseToRoot) {
  const std::pair<const char*, const char*> cases[] = {
      {"/api/status", "status"}, {"/api/scan", "scan"},    {"/", "root"},           {"/api/status/", "root"},
      {"/api", "root"},          {"/favicon.ico", "root"}, {"/API/STATUS", "root"}, {"/api/statusx", "root"},
  };
  for (const auto& [path, hit] : cases) EXPECT_EQ(route(path).hit, hit) << path;
  EXPECT_EQ(route("/api/status", "x=1").hit, "status");
}

TEST(Router, UncleanPathRedirectsWithQueryAndRunsNoHandler) {
  struct Case {
    const char* path;
    const char* query;
    const char* location;
  };
  const Case cases[] = {
      {"/api//status", "", "/api/status"},
      {"/api/../api/status", "", "/api/status"},
      {"/api//status", "x=1&y", "/api/status?x=1&y"},
      {"//", "", "/"},
      // A decoded path goes back onto the wire escaped: no line break can split the header, and a
      // decoded "?" stays part of the path.
      {"/a//\r\nSet-Cookie: x=1", "", "/a/%0D%0ASet-Cookie:%20x=1"},
      {"/a//b?c#d", "q", "/a/b%3Fc%23d?q"},
      {"/a//caf\xc3\xa9", "", "/a/caf%C3%A9"},
  };
  for (const auto& c : cases) {
    auto r = route(c.path, c.query);
    EXPECT_EQ(r.hit, "") << c.path;
    EXPECT_EQ(r.reply.status, 301) << c.path;
    ASSERT_TRUE(r.reply.find("Location")) << c.path;
    EXPECT_EQ(*r.reply.find("Location"), c.location) << c.path;
    EXPECT_EQ(r.reply.body.find('\r'), std::string::npos) << c.path;
  }
}

TEST(Router, WithoutRootUnknownPathIs404) {
  auto r = route("/nope", "", /*withRoot=*/false);
  EXPECT_EQ(r.hit, "");
  EXPECT_EQ(r.reply.status, 404);
  EXPECT_EQ(r.reply.body, "404 page not found\n");
}

// A route bound to a method answers every other method itself, before its handler runs and without
// falling through to "/"; a route without a method serves them all.
TEST(Router, OtherMethodsOfABoundRouteGet405) {
  struct Case {
    const char* method;
    const char* path;
    const char* hit;  // "" when no handler may run
    int status;
  } cases[] = {
      {"POST", "/api/scan", "scan", 200}, {"GET", "/api/scan", "", 405},
      {"HEAD", "/api/scan", "", 405},     {"post", "/api/scan", "", 405},
      {"OPTIONS", "/api/scan", "", 405},  {"GET", "/api/status", "status", 200},
      {"HEAD", "/api/status", "", 405},   {"DELETE", "/", "root", 200},
      {"PUT", "/elsewhere", "root", 200},
  };
  for (const auto& c : cases) {
    std::string hit;
    auto record = [&hit](std::string name) {
      return [&hit, name](Request&, Reply&) -> boost::asio::awaitable<void> {
        hit = name;
        co_return;
      };
    };
    Router router;
    router.handle("/", record("root"));
    router.handle("/api/status", "GET", record("status"));
    router.handle("/api/scan", "POST", record("scan"));
    Request r;
    r.method = c.method;
    r.path = c.path;
    Reply w;
    test::runSync([&] { return router.handler()(r, w); });
    EXPECT_EQ(hit, c.hit) << c.method << " " << c.path;
    EXPECT_EQ(w.status, c.status) << c.method << " " << c.path;
    if (c.status != 405) continue;
    EXPECT_EQ(w.body, "Method\n") << c.method << " " << c.path;
    EXPECT_EQ(w.headers, (HeaderList{{"Content-Type", "text/plain; charset=utf-8"},
                                     {"X-Content-Type-Options", "nosniff"}}))
        << c.method;
  }
}

}  // namespace
}  // namespace qf
