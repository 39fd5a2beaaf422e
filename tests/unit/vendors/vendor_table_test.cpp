#include <filesystem>
#include <mutex>

#include "../registry/registry_fixture.h"
#include "vendors/vendor_file.h"
#include "vendors/vendor_table.h"

namespace qf::test {
namespace {

using namespace std::chrono;

class VendorTableTest : public RegistryTest {
 protected:
  std::string vendorsFile() const { return path(kVendorsFile); }
  void setTable(VendorMap rows, WallTime date) {
    std::unique_lock lock(agent->mu);
    agent->vendors = std::move(rows);
    agent->vendorDate = date;
  }
};

WallTime at(sys_days day, nanoseconds sinceMidnight, seconds offset) {
  return WallTime::at(day + sinceMidnight - offset, offset);
}

TEST(VendorLookup, ByTheFirstSixCharactersWithoutColons) {
  const VendorMap table{{"AABBCC", "Maker & Co"}, {"001122", ""}};
  struct Case {
    std::string mac, vendor;
  } cases[] = {
      {"aa:bb:cc:dd:ee:ff", "Maker & Co"},
      {"AABBCCDDEEFF", "Maker & Co"},
      {"AA:BB:CC", "Maker & Co"},
      {"aa-bb-cc-dd-ee-ff", ""},  // hyphens are not removed: the MAC must be in normal form
      {"", ""},
      {"AA:BB:C", ""},
      {"DD:EE:FF:00:11:22", ""},
      {"00:11:22:33:44:55", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(vendors::vendorFor(table, c.mac), c.vendor) << c.mac;
}

TEST_F(VendorTableTest, SavedFormIsCompactSortedAndExact) {
  setTable({{"FCFCFC", "Zeta"}, {"00000A", "A&B <Ltd>"}, {"0000A0", "caf\xC3\xA9 \xFF"}, {"00000B", ""}},
           at(sys_days{2024y / 5 / 6}, 7h + 8min + 9s + 123450000ns, 2h));
  EXPECT_TRUE(agent->saveVendors().ok());
  const std::string expected =
      R"({"updated":"2024-05-06T07:08:09.12345+02:00","rows":{"00000A":"A\u0026B \u003cLtd\u003e","00000B":"",)"
      "\"0000A0\":\"caf\xC3\xA9 \\ufffd\",\"FCFCFC\":\"Zeta\"}}";
  EXPECT_EQ(readText(vendorsFile()), expected);
#if !defined(_WIN32)  // Windows has no mode bits: the file takes its folder's access rules
  EXPECT_EQ(std::filesystem::status(vendorsFile()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
  EXPECT_TRUE(agent->saveVendors().ok());
  EXPECT_EQ(readText(vendorsFile()), expected);

  auto loaded = reload();
  EXPECT_EQ(loaded->vendors.at("00000A"), "A&B <Ltd>");
  EXPECT_EQ(loaded->vendors.size(), 4u);
  EXPECT_EQ(formatTimeNanos(loaded->vendorDate), "2024-05-06T07:08:09.12345+02:00");
}

TEST(VendorFile, TimeFractionAndOffsetForms) {
  struct Case {
    WallTime t;
    std::string text;
  } cases[] = {
      {at(sys_days{2024y / 1 / 2}, 3h, 0s), "2024-01-02T03:00:00Z"},
      {at(sys_days{2024y / 1 / 2}, 3h + 1ns, -5h - 30min), "2024-01-02T03:00:00.000000001-05:30"},
      {at(sys_days{2024y / 1 / 2}, 3h + 500ms, 0s), "2024-01-02T03:00:00.5Z"},
      {WallTime{}, "0001-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    std::string text = encodeVendorFile(c.t, {});
    EXPECT_EQ(text, R"({"updated":")" + c.text + R"(","rows":{}})");
    auto back = decodeVendorFile(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(back->Updated.isZero(), c.t.isZero());
    EXPECT_EQ(formatTimeNanos(back->Updated), formatTimeNanos(c.t));
  }
}

TEST(VendorFile, YearsBeyondTheClockRange) {
  // Years before 1678 read as "never"; the rest of the text must still be a valid time.
  for (std::string never : {"0001-01-01T01:00:00+01:00", "0000-12-31T23:59:59.5Z", "1600-02-29T00:00:00Z"}) {
    auto file = decodeVendorFile(R"({"updated":")" + never + R"("})");
    ASSERT_TRUE(file) << never;
    EXPECT_TRUE(file->Updated.isZero()) << never;
  }
  for (std::string bad : {"0001-02-29T00:00:00Z", "0001-01-01T24:00:00Z", "1500-01-01",
                          "2262-01-01T00:00:00Z", "9999-12-31T23:59:59Z"})
    EXPECT_FALSE(decodeVendorFile(R"({"updated":")" + bad + R"("})")) << bad;
  EXPECT_EQ(formatTime(decodeVendorFile(R"({"updated":"2261-12-31T23:59:59-23:59"})")->Updated),
            "2261-12-31T23:59:59-23:59");
}

TEST(VendorFile, ReadingRules) {
  struct Case {
    std::string text;
    bool ok;
    size_t rows = 0;
    std::string updated = "";
  } cases[] = {
      {R"({"rows":{"AABBCC":"X","DDEEFF":null}})", true, 2, ""},
      {R"({"updated":null,"rows":{"AABBCC":"X"}})", true, 1, ""},
      {R"({"UPDATED":"2024-01-02T03:04:05.5z","Rows":{"AABBCC":"X"},"other":[1]})", true, 1,
       "2024-01-02T03:04:05.5Z"},
      {R"({"updated":"2024-01-02T03:04:05+01:00"})", true, 0, "2024-01-02T03:04:05+01:00"},
      {R"({"updated":"0001-01-01T01:00:00+01:00","rows":null})", true, 0, ""},
      {"null", true, 0, ""},
      {"{}  \n", true, 0, ""},
      {R"({"updated":"2024-01-02 03:04:05Z","rows":{}})", false},
      {R"({"updated":"","rows":{}})", false},
      {R"({"updated":1700000000,"rows":{}})", false},
      {R"({"rows":{"AABBCC":5}})", false},
      {R"({"rows":["AABBCC"]})", false},
      {R"([])", false},
      {R"({"rows":{}} x)", false},
      {R"({"rows":{"AABBCC":"X")", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto file = decodeVendorFile(c.text);
    EXPECT_EQ(bool(file), c.ok) << c.text;
    if (!file || !c.ok) continue;
    EXPECT_EQ(file->Rows.size(), c.rows) << c.text;
    EXPECT_EQ(formatTimeNanos(file->Updated), c.updated) << c.text;
  }
}

TEST_F(VendorTableTest, UndecodableFileLeavesTableAndTimeUnchanged) {
  WallTime date = at(sys_days{2024y / 1 / 2}, 3h, 0s);
  for (std::string bad : {"{", R"({"rows":{"A":1}})", R"({"updated":"yesterday"})"}) {
    setTable({{"AABBCC", "X"}}, date);
    writeText(vendorsFile(), bad);
    agent->loadVendors();
    EXPECT_EQ(agent->vendors.size(), 1u) << bad;
    EXPECT_EQ(formatTime(agent->vendorDate), "2024-01-02T03:00:00Z") << bad;
    EXPECT_TRUE(reload()->vendorDate.isZero()) << bad;
  }
}

TEST_F(VendorTableTest, FailedWriteIsReported) {
  std::filesystem::create_directory(vendorsFile());
  setTable({{"AABBCC", "X"}}, WallTime::now());
  EXPECT_FALSE(agent->saveVendors().ok());
  EXPECT_EQ(agent->vendors.size(), 1u);
}

}  // namespace
}  // namespace qf::test
