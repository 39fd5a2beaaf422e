// The local page handler through the real server, router and guard.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "agent/origins.h"
#include "api/page_html.h"
#include "api/routes.h"
#include "http/guard.h"
#include "support/agent_in.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace qf {
namespace {

class PageTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::unique_ptr<Agent> agent = test::agentIn(dir.path());
  test::TestServer server{makeAgentHandler(*agent, allowedOrigins())};
};

std::string sourcePage() {
  auto path = std::filesystem::path(__FILE__).parent_path() / "../../src/api/page.html";
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PageHtml, EmbeddedBytesAreTheSourceFile) {
  std::string source = sourcePage();
  ASSERT_FALSE(source.empty());
  EXPECT_EQ(std::string(kPageHtml), source);
  // UTF-8 text survives the embedding unchanged.
  EXPECT_NE(kPageHtml.find("Quillfen R\xC3\xA9seau \xE2\x80\x94 Agent local"), std::string_view::npos);
}

TEST_F(PageTest, RootServesThePageToEveryMethodAndIgnoresTheQuery) {
  for (const char* method : {"GET", "POST", "PUT", "DELETE"}) {
    for (const char* target : {"/", "/?x=1", "/?scan=%3Cb%3E"}) {
      SCOPED_TRACE(std::string(method) + " " + target);
      auto r = test::request(server.port(), method, target);
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.header("Content-Type"), "text/html; charset=utf-8");
      EXPECT_EQ(r.body, kPageHtml);
    }
  }
}

// The page's button starts a scan, so no other site may show the page in a frame (and steer a click
// into it); the JSON replies are no page and stay as they were.
TEST_F(PageTest, OnlyThePageForbidsEveryFrame) {
  for (const char* method : {"GET", "POST", "HEAD"}) {
    auto r = test::request(server.port(), method, "/");
    EXPECT_EQ(r.header("X-Frame-Options"), "DENY") << method;
    EXPECT_EQ(r.header("Content-Security-Policy"), "frame-ancestors 'none'") << method;
  }
  for (const char* target : {"/api/status", "/api/devices", "/favicon.ico"}) {
    auto r = test::request(server.port(), "GET", target);
    EXPECT_FALSE(r.has("X-Frame-Options")) << target;
    EXPECT_FALSE(r.has("Content-Security-Policy")) << target;
  }
}

TEST_F(PageTest, HeadOnRootSendsTheHeadersWithoutTheBody) {
  std::string raw =
      test::rawExchange(server.port(), "HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  auto r = test::parseResponse(raw, true);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), "");
}

TEST_F(PageTest, EveryOtherUnmatchedPathIsNotFound) {
  for (const char* target : {"/index.html", "/api", "/api/status/", "/favicon.ico", "/x?y=1"}) {
    for (const char* method : {"GET", "POST"}) {
      SCOPED_TRACE(std::string(method) + " " + target);
      auto r = test::request(server.port(), method, target);
      EXPECT_EQ(r.status, 404);
      EXPECT_EQ(r.body, "404 page not found\n");
      EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
    }
  }
}

}  // namespace
}  // namespace qf
