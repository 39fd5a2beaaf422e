// GET /api/status over real HTTP.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/agent_server.h"
#include "support/fake_sources.h"
#include "support/ipv4_literal.h"
#include "support/raw_client.h"

namespace qf {
namespace {

using namespace std::chrono;
using test::operator""_ip;

// The networks come from fake sources, so the reply must hold exactly what they list, in their order.
const std::vector<NetworkInfo> kNetworks = {{"eth0", "192.168.7.23"_ip, "192.168.7.23/16", "192.168.7.0/24"},
                                            {"Wi-Fi 2", "10.5.0.9"_ip, "10.5.0.9/25", "10.5.0.0/25"}};
constexpr const char* kNetworksJson =
    R"([{"name":"eth0","ip":"192.168.7.23","cidr":"192.168.7.23/16","scanCidr":"192.168.7.0/24"},)"
    R"({"name":"Wi-Fi 2","ip":"10.5.0.9","cidr":"10.5.0.9/25","scanCidr":"10.5.0.0/25"}])";

std::string expectedBody(const std::string& networks, std::int64_t entries, const std::string& updated) {
  return R"({"name":"Quillfen Network Agent","networks":)" + networks + R"(,"ok":true,"platform":")" +
         QF_PLATFORM_TEXT + R"(","privacy":"local-only","vendorDbEntries":)" + std::to_string(entries) +
         R"(,"vendorDbUpdated":")" + updated + R"(","version":"1.0.0"})" + "\n";
}

std::shared_ptr<test::FakeSources> sourcesWith(std::vector<NetworkInfo> networks) {
  auto fake = std::make_shared<test::FakeSources>();
  fake->networks = std::move(networks);
  return fake;
}

TEST(StatusEndpoint, BeforeAnyImportAndWithAQueryString) {
  test::AgentServer server(sourcesWith(kNetworks));
  for (std::string target : {"/api/status", "/api/status?x=1"}) {
    auto r = test::request(server.port(), "GET", target);
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.body, expectedBody(kNetworksJson, 0, "")) << target;
  }
}

TEST(StatusEndpoint, NetworksAreListedAfreshOnEveryCall) {
  auto fake = sourcesWith({});
  test::AgentServer server(fake);
  EXPECT_EQ(test::request(server.port(), "GET", "/api/status").body, expectedBody("[]", 0, ""));
  fake->networks = kNetworks;  // a network came up between the calls
  EXPECT_EQ(test::request(server.port(), "GET", "/api/status").body, expectedBody(kNetworksJson, 0, ""));
}

TEST(StatusEndpoint, VendorCountAndDateInTheTablesOffset) {
  test::AgentServer server(sourcesWith(kNetworks));
  server.agent().vendors().replace(
      {{"001122", "Maker A"}, {"AABBCC", "Maker B"}, {"F0F0F0", "Maker <C>"}},
      WallTime::at(sys_days{year{2026} / 3 / 4} + hours{5} + minutes{6} + seconds{7}, hours{2}));
  auto r = test::request(server.port(), "GET", "/api/status");
  EXPECT_EQ(r.body, expectedBody(kNetworksJson, 3, "2026-03-04T07:06:07+02:00"));
}

TEST(StatusEndpoint, OtherMethodsGet405) {
  test::AgentServer server;
  for (std::string method : {"POST", "PUT", "DELETE", "get", "Get"}) {
    auto r = test::request(server.port(), method, "/api/status");
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_EQ(r.body, "Method\n") << method;
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8") << method;
  }
  auto head = test::request(server.port(), "HEAD", "/api/status");
  EXPECT_EQ(head.status, 405);
  EXPECT_EQ(head.header("Content-Length"), "7");
}

// An import replaces table and date together; a status reply never pairs the count of one table
// with the date of another.
TEST(StatusConcurrency, CountAndDateComeFromOneTable) {
  test::AgentServer server;
  Agent& agent = server.agent();
  std::atomic<bool> stop{false};
  auto tableOf = [](int n) {
    VendorMap m;
    for (int i = 0; i < n; ++i) m.emplace(std::to_string(100000 + i), "Maker");
    return m;
  };
  std::thread importer([&] {
    for (int n = 1; !stop; n = n % 50 + 1) {
      agent.vendors().replace(tableOf(n),
                              WallTime::at(sys_days{year{2026} / 1 / 1} + seconds{n}, seconds{0}));
    }
  });
  int checked = 0;
  for (int i = 0; i < 60; ++i) {
    auto r = test::request(server.port(), "GET", "/api/status");
    auto at = r.body.find("\"vendorDbEntries\":");
    ASSERT_NE(at, std::string::npos) << r.body;
    int n = std::atoi(r.body.c_str() + at + 18);
    char date[64];
    std::snprintf(date, sizeof date, "\"vendorDbUpdated\":\"2026-01-01T00:00:%02dZ\"", n);
    if (n > 0) {
      EXPECT_NE(r.body.find(date), std::string::npos) << r.body;
      ++checked;
    }
  }
  stop = true;
  importer.join();
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace qf
