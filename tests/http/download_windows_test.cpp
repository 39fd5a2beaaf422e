// The WinHTTP download against the agent's own HTTP server on loopback (plain http: WinHTTP cannot be
// told to trust a test certificate authority). Redirect chains, their count, their schemes and the one
// time limit over the whole chain.
#if defined(_WIN32)
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/coroutines.h"
#include "platform/https.h"
#include "support/test_server.h"

namespace qf::platform {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// /hop/N and /count/N redirect down to 0, which answers "done"; /slow/N does the same after 600 ms.
struct Redirector {
  std::atomic<int> served{0};
  unsigned short port = 0;

  Handler handler() {
    return [this](Request& r, Reply& w) -> asio::awaitable<void> {
      ++served;
      auto slash = r.path.rfind('/');
      auto kind = r.path.substr(0, slash);
      int n = std::stoi(r.path.substr(slash + 1));
      if (kind == "/slow") {
        asio::steady_timer t(co_await asio::this_coro::executor, 600ms);
        co_await t.async_wait(errorAsValue);
      }
      if (n == 0) {
        w.body = "done";
        co_return;
      }
      w.status = 302;
      if (kind == "/ftp") {
        w.set("Location", "ftp://127.0.0.1/file");
      } else if (kind == "/hop" && n == 3) {
        w.set("Location", "/hop/2");  // absolute path
      } else if (kind == "/hop" && n == 2) {
        w.status = 301;
        w.set("Location", "1");  // relative to /hop/
      } else if (kind == "/hop") {
        w.status = 307;
        w.set("Location", "http://127.0.0.1:" + std::to_string(port) + "/hop/0");
      } else {
        w.set("Location", kind + "/" + std::to_string(n - 1));
      }
    };
  }
};

struct Outcome {
  Status status;
  int httpStatus = 0;
  std::string body;
};

class WinHttpDownload : public ::testing::Test {
 protected:
  WinHttpDownload() { redirector_.port = server_.port(); }

  Outcome get(const std::string& path, std::chrono::milliseconds limit = 20s) {
    Outcome out;
    HttpsGetOptions options;
    options.timeLimit = limit;
    HttpsHandlers handlers{[&](int s) {
                             out.httpStatus = s;
                             return true;
                           },
                           [&](std::string_view bytes) {
                             out.body += bytes;
                             return true;
                           }};
    out.status = httpsGet("http://127.0.0.1:" + std::to_string(server_.port()) + path, options, handlers);
    return out;
  }

  Redirector redirector_;
  test::TestServer server_{redirector_.handler()};
};

TEST_F(WinHttpDownload, FollowsAbsoluteRelativeAndPathRedirects) {
  auto out = get("/hop/3");
  EXPECT_TRUE(out.status.ok()) << out.status.error().text;
  EXPECT_EQ(out.httpStatus, 200);
  EXPECT_EQ(out.body, "done");
  EXPECT_EQ(redirector_.served, 4);
}

TEST_F(WinHttpDownload, TenRedirectsAreFollowedNotEleven) {
  auto ten = get("/count/10");
  EXPECT_TRUE(ten.status.ok()) << ten.status.error().text;
  EXPECT_EQ(ten.body, "done");
  auto eleven = get("/count/11");
  ASSERT_FALSE(eleven.status.ok());
  EXPECT_NE(eleven.status.error().text.find("redirects"), std::string::npos) << eleven.status.error().text;
  EXPECT_EQ(eleven.httpStatus, 0);  // no response was handed over
}

TEST_F(WinHttpDownload, ARedirectToAnotherSchemeIsRefused) {
  auto out = get("/ftp/1");
  ASSERT_FALSE(out.status.ok());
  EXPECT_NE(out.status.error().text.find("not an http or https address"), std::string::npos)
      << out.status.error().text;
  EXPECT_EQ(out.httpStatus, 0);
}

TEST_F(WinHttpDownload, OneTimeLimitCoversTheWholeChain) {
  // Every hop is well inside the limit; the six of them are not.
  auto out = get("/slow/5", 1500ms);
  ASSERT_FALSE(out.status.ok());
  EXPECT_NE(out.status.error().text.find("time limit"), std::string::npos) << out.status.error().text;
  EXPECT_EQ(out.httpStatus, 0);
  EXPECT_LT(redirector_.served, 6);
}

}  // namespace
}  // namespace qf::platform
#endif
