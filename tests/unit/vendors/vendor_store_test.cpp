// vendors.json through the vendor store: its exact form, what a bad file leaves, failed writes, and
// imports swapped in while lookups and saves run (built under ThreadSanitizer in CI).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/temp_dir.h"
#include "vendors/vendor_file.h"
#include "vendors/vendor_store.h"

namespace qf::test {
namespace {

using namespace std::chrono;

class VendorStoreTest : public ::testing::Test {
 protected:
  std::string vendorsFile() const { return platform::joinPath(dir.path(), kVendorsFile); }
  std::unique_ptr<VendorStore> open() const {
    return std::make_unique<VendorStore>(dir.path(), [](const std::string& path, std::string_view bytes) {
      return platform::writeFileAtomic(path, bytes);
    });
  }
  std::unique_ptr<VendorStore> reload() const {
    auto fresh = open();
    fresh->loadVendors();
    return fresh;
  }
  std::string readText(const std::string& path) const {
    auto text = platform::readFile(path);
    return text ? *text : std::string("<unreadable>");
  }
  void writeText(const std::string& path, const std::string& text) const {
    ASSERT_TRUE(platform::writeFileAtomic(path, text).ok());
  }

  TempDir dir;
  std::unique_ptr<VendorStore> store = open();
};

WallTime at(sys_days day, nanoseconds sinceMidnight, seconds offset) {
  return WallTime::at(day + sinceMidnight - offset, offset);
}

TEST_F(VendorStoreTest, SavedFormIsCompactSortedAndExact) {
  store->replace(
      {{"FCFCFC", "Zeta"}, {"00000A", "A&B <Ltd>"}, {"0000A0", "caf\xC3\xA9 \xFF"}, {"00000B", ""}},
      at(sys_days{2024y / 5 / 6}, 7h + 8min + 9s + 123450000ns, 2h));
  EXPECT_TRUE(store->saveVendors().ok());
  const std::string expected =
      R"({"updated":"2024-05-06T07:08:09.12345+02:00","rows":{"00000A":"A\u0026B \u003cLtd\u003e","00000B":"",)"
      "\"0000A0\":\"caf\xC3\xA9 \\ufffd\",\"FCFCFC\":\"Zeta\"}}";
  EXPECT_EQ(readText(vendorsFile()), expected);
#if !defined(_WIN32)  // Windows has no mode bits: the file takes its folder's access rules
  EXPECT_EQ(std::filesystem::status(vendorsFile()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
  EXPECT_TRUE(store->saveVendors().ok());
  EXPECT_EQ(readText(vendorsFile()), expected);

  auto loaded = reload()->snapshot();
  EXPECT_EQ(loaded->rows.at("00000A"), "A&B <Ltd>");
  EXPECT_EQ(loaded->rows.size(), 4u);
  EXPECT_EQ(formatTimeNanos(loaded->updated), "2024-05-06T07:08:09.12345+02:00");
}

TEST_F(VendorStoreTest, UndecodableFileLeavesTableAndTimeUnchanged) {
  WallTime date = at(sys_days{2024y / 1 / 2}, 3h, 0s);
  for (std::string bad : {"{", R"({"rows":{"A":1}})", R"({"updated":"yesterday"})"}) {
    store->replace({{"AABBCC", "X"}}, date);
    writeText(vendorsFile(), bad);
    store->loadVendors();
    EXPECT_EQ(store->snapshot()->rows.size(), 1u) << bad;
    EXPECT_EQ(formatTime(store->snapshot()->updated), "2024-01-02T03:00:00Z") << bad;
    EXPECT_TRUE(reload()->snapshot()->updated.isZero()) << bad;
  }
}

TEST_F(VendorStoreTest, FailedWriteIsReportedAndTheTableKept) {
  std::filesystem::create_directory(vendorsFile());
  store->replace({{"AABBCC", "X"}}, WallTime::now());
  EXPECT_FALSE(store->saveVendors().ok());
  EXPECT_EQ(store->snapshot()->rows.size(), 1u);
  EXPECT_EQ(store->vendorForMAC("aa:bb:cc:00:00:01"), "X");
}

// A reader holding a snapshot keeps seeing its own table and time, whatever is swapped in after.
TEST_F(VendorStoreTest, ASnapshotOutlivesTheSwap) {
  store->replace({{"AABBCC", "Old"}}, at(sys_days{2024y / 1 / 1}, 0h, 0s));
  auto held = store->snapshot();
  store->replace({{"AABBCC", "New"}}, at(sys_days{2025y / 1 / 1}, 0h, 0s));
  EXPECT_EQ(held->rows.at("AABBCC"), "Old");
  EXPECT_EQ(formatTime(held->updated), "2024-01-01T00:00:00Z");
  EXPECT_EQ(store->vendorForMAC("AA:BB:CC:01:02:03"), "New");
}

TEST_F(VendorStoreTest, SwapsLookupsAndSavesStayConsistent) {
  const auto base = sys_days{2024y / 1 / 1};
  auto tableFor = [](int generation) {
    VendorMap rows;
    char key[8];
    for (int k = 0; k < 500; ++k) {
      std::snprintf(key, sizeof key, "%06X", k);
      rows[key] = "maker " + std::to_string(generation);
    }
    return rows;
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 1; i <= 20; ++i) {
        int generation = t * 100 + i;
        store->replace(tableFor(generation), WallTime::at(base + seconds{generation}, seconds{0}));
        EXPECT_TRUE(store->saveVendors().ok());
      }
    });
  }
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        const auto table = store->snapshot();
        std::string name = vendors::vendorFor(table->rows, "00:00:07:00:00:01");
        if (table->updated.isZero()) continue;
        auto generation = duration_cast<seconds>(table->updated.utc - base).count();
        if (name != "maker " + std::to_string(generation)) ADD_FAILURE() << "table and date out of step";
      }
    });
  }
  for (auto& th : threads) th.join();
  // Every thread's last swap was followed by a save of its own, so the file holds the final table.
  const auto last = store->snapshot();
  EXPECT_EQ(readText(vendorsFile()), encodeVendorFile(last->updated, last->rows));
}

}  // namespace
}  // namespace qf::test
