// The agent's scan operation: the pipeline's merges land in the agent's registry with makers from its
// vendor table, and devices.json is written once, after the last merge.
#include <gtest/gtest.h>

#include "agent/agent.h"
#include "platform/files.h"
#include "registry/devices_file.h"
#include "support/agent_in.h"
#include "support/fake_sources.h"
#include "support/file_writes.h"
#include "support/ipv4_literal.h"
#include "support/run_await.h"
#include "support/temp_dir.h"

namespace qf {
namespace {

using test::operator""_ip;

struct ScanOperation : ::testing::Test {
  test::TempDir dir;
  std::shared_ptr<test::FakeSources> fake = std::make_shared<test::FakeSources>();
  std::unique_ptr<Agent> agent;
  std::unique_ptr<test::FileWrites> writes;

  void SetUp() override {
    agent = test::agentIn(dir.path(), {.sources = fake});
    writes = std::make_unique<test::FileWrites>(dir.path(), std::string(kDevicesFile));
  }

  Result<std::vector<Device>> scan(std::string cidr) {
    return test::runAwait(agent->scanCIDR(CancelToken::make(), std::move(cidr), false));
  }

  // The writes of devices.json that reached the folder (counted where the platform lets us watch it).
  void expectSaves(std::size_t n) {
    if (auto seen = writes->count()) EXPECT_EQ(*seen, n);
  }

  std::vector<std::string> keysInFile() {
    auto text = platform::readFile(platform::joinPath(dir.path(), kDevicesFile));
    auto saved = text ? decodeDevices(*text) : std::nullopt;
    std::vector<std::string> keys;
    if (saved)
      for (const auto& [key, record] : *saved) keys.push_back(key);
    return keys;
  }
};

TEST_F(ScanOperation, MergesWithMakersFromTheAgentsTableThenSavesOnce) {
  fake->arp = {{"192.168.1.10"_ip, "00:11:32:dd:ee:10"}, {"192.168.1.20"_ip, "aa:bb:cc:dd:ee:20"}};
  agent->vendors().replace({{"001132", "Synology Incorporated"}}, WallTime{});
  auto result = scan("192.168.1.0/24");
  ASSERT_TRUE(result) << result.error().text;
  ASSERT_EQ(result->size(), 2u);
  EXPECT_EQ((*result)[0].Vendor, "Synology Incorporated");
  EXPECT_EQ((*result)[1].Vendor, "");
  const std::vector<std::string> keys = {"mac:00:11:32:DD:EE:10", "mac:AA:BB:CC:DD:EE:20"};
  EXPECT_EQ(agent->devices().devicesByLastSeen().size(), 2u);
  EXPECT_EQ(keysInFile(), keys);
  expectSaves(1);
}

TEST_F(ScanOperation, EmptyScanSavesOnceAndARefusedRangeNever) {
  ASSERT_FALSE(scan("192.168.0.0/16"));
  expectSaves(0);
  EXPECT_FALSE(platform::fileExists(platform::joinPath(dir.path(), kDevicesFile)));
  auto result = scan("192.168.5.0/30");
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_TRUE(result->empty());
  expectSaves(1);
  EXPECT_EQ(platform::readFile(platform::joinPath(dir.path(), kDevicesFile)).value(), "{}");
}

}  // namespace
}  // namespace qf
