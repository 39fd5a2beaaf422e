// The start-up check and POST /api/vendors/update against the local HTTPS registry.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "agent/origins.h"
#include "api/routes.h"
#include "http/guard.h"
#include "platform/files.h"
#include "support/test_server.h"
#include "support/vendor_agent.h"

namespace qf::test {
namespace {

using namespace std::chrono_literals;

class VendorRefresh : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    registry_ = new HttpsRegistry;
    registry_->putRegistry("std", registryWith(registryCsv(1200)));
  }
  static void TearDownTestSuite() { delete registry_; }

  std::unique_ptr<Agent> agentFor(const std::string& path) {
    return newVendorAgent(dir_, {registry_->url(path), registry_->caFile(), 20s});
  }
  void writeVendorsFile(const std::string& bytes) {
    std::ofstream(platform::joinPath(dir_.path(), "vendors.json"), std::ios::binary | std::ios::trunc)
        << bytes;
  }

  static HttpsRegistry* registry_;
  TempDir dir_;
};

HttpsRegistry* VendorRefresh::registry_ = nullptr;

// The table as the previous run saved it, imported some days ago. A table saved before the finer
// blocks were imported holds whole prefixes alone, and is imported again however fresh.
TEST_F(VendorRefresh, StartUpImportsOnlyAnEmptyOldOrPrefixOnlyTable) {
  const VendorMap withBlocks = {{"FFFFFF", "Old Maker"}, {"70B3D5F2F", "Old Block"}};
  struct Case {
    const char* what;
    VendorMap saved;
    std::chrono::hours age;
    bool imports;
  } cases[] = {
      {"29 days old", withBlocks, 29 * 24h, false},
      {"31 days old", withBlocks, 31 * 24h, true},
      {"empty and fresh", {}, 1h, true},
      {"prefixes alone, fresh", kOldTable, 1h, true},
  };
  for (const auto& c : cases) {
    WallTime date = WallTime::now();
    date.utc -= c.age;
    writeTableFile(dir_, c.saved, date);
    auto a = agentFor("/files/std");
    ASSERT_EQ(tableOf(*a).vendors, c.saved) << c.what;
    a->ensureVendorDB();
    auto t = tableOf(*a);
    EXPECT_EQ(t.vendors.size(), c.imports ? 1200u + kBlockEntries : c.saved.size()) << c.what;
    EXPECT_EQ(tableInFile(dir_).vendors, t.vendors) << c.what;
  }
}

TEST_F(VendorRefresh, StartUpImportsWithoutAUsableFile) {
  for (std::string file : {"", "{\"updated\":", "{\"updated\":\"yesterday\",\"rows\":{\"AAAAAA\":\"A\"}}"}) {
    if (!file.empty()) writeVendorsFile(file);
    auto a = agentFor("/files/std");
    a->ensureVendorDB();
    EXPECT_EQ(tableOf(*a).vendors.size(), 1200u + kBlockEntries) << "vendors.json: " << file;
  }
}

TEST_F(VendorRefresh, FailedStartUpImportKeepsTheTable) {
  auto a = agentFor("/status/503");
  seedOldTable(*a);
  a->ensureVendorDB();
  auto t = tableOf(*a);
  EXPECT_EQ(t.vendors, kOldTable);
  EXPECT_EQ(formatTime(t.date), formatTime(oldImportTime()));
}

class VendorUpdateEndpoint : public VendorRefresh {
 protected:
  Response post(Agent& a, const std::string& method = "POST") {
    TestServer server(makeAgentHandler(a, allowedOrigins()));
    return request(server.port(), method, "/api/vendors/update", {{"Origin", "http://127.0.0.1:51337"}});
  }
};

TEST_F(VendorUpdateEndpoint, AnswersWithTheNewTable) {
  auto a = agentFor("/files/std");
  seedOldTable(*a);
  Response r = post(*a);
  auto t = tableOf(*a);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.header("Content-Type").rfind("application/json", 0), 0u) << r.header("Content-Type");
  EXPECT_EQ(r.body, "{\"entries\":1203,\"ok\":true,\"updated\":\"" + formatTime(t.date) + "\"}\n");
  EXPECT_EQ(t.vendors.size(), 1200u + kBlockEntries);
  EXPECT_NE(formatTime(t.date), formatTime(oldImportTime()));
  EXPECT_EQ(tableInFile(dir_).vendors, t.vendors);
}

TEST_F(VendorUpdateEndpoint, FailedImportIsBadGateway) {
  auto a = agentFor("/status/503");
  seedOldTable(*a);
  Response r = post(*a);
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.body, "Mise a jour fabricants impossible: HTTP 503\n");
  EXPECT_EQ(tableOf(*a).vendors, kOldTable);
  EXPECT_TRUE(tableInFile(dir_).vendors.empty());
}

TEST_F(VendorUpdateEndpoint, OnlyPostImports) {
  auto a = agentFor("/files/std");
  for (std::string method : {"GET", "post", "PUT"}) {
    Response r = post(*a, method);
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_EQ(r.body, "Method\n") << method;
  }
  EXPECT_TRUE(tableOf(*a).vendors.empty());
}

}  // namespace
}  // namespace qf::test
