// The vendor table's lookup and the vendors.json text, without an agent.
#include <gtest/gtest.h>

#include "vendors/vendor_file.h"
#include "vendors/vendor_table.h"

namespace qf {
namespace {

using namespace std::chrono;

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

// Inside the prefixes that the IEEE keeps for itself, the finest block that covers the MAC names it.
TEST(VendorLookup, TheFinestBlockWins) {
  const VendorMap table{
      {"70B3D5", "IEEE Registration Authority"},
      {"70B3D5F2F", "Small Block"},
      {"208593", "IEEE Registration Authority"},
      {"208593B", "Medium Block"},
      {"0050C2", "IEEE Registration Authority"},
      {"0050C27D5", "Old Block"},
      {"0050C27D", "Eight digits name no block"},  // no list has such keys: never looked up
      {"123456", "Whole Prefix"},
      {"1234567", "Medium Inside"},
      {"123456789", "Small Inside"},
      {"ABCDEF1", ""},
      {"ABCDEF", "Prefix Around An Empty Name"},
  };
  struct Case {
    std::string mac, vendor;
  } cases[] = {
      {"70:b3:d5:f2:f1:23", "Small Block"},
      {"70:B3:D5:F3:00:00", "IEEE Registration Authority"},  // a block the table does not list
      {"20:85:93:B4:56:78", "Medium Block"},
      {"20:85:93:C4:56:78", "IEEE Registration Authority"},
      {"00:50:C2:7D:5A:BC", "Old Block"},
      {"00:50:C2:7D:6A:BC", "IEEE Registration Authority"},
      {"12:34:56:78:9A:BC", "Small Inside"},   // 9 digits before 7
      {"12:34:56:7F:FF:FF", "Medium Inside"},  // 7 before 6
      {"12:34:56:FF:FF:FF", "Whole Prefix"},
      {"12:34:56:7", "Medium Inside"},                 // short texts use the digits they have
      {"70:B3:D5:F2", "IEEE Registration Authority"},  // 8 digits: too few for the block
      {"AB:CD:EF:12:34:56", ""},  // an empty name is the block's name: the lookup stops there
      {"AB:CD:EF:22:34:56", "Prefix Around An Empty Name"},
  };
  for (const auto& c : cases) EXPECT_EQ(vendors::vendorFor(table, c.mac), c.vendor) << c.mac;
  EXPECT_TRUE(vendors::holdsFinerBlocks(table));
  EXPECT_FALSE(vendors::holdsFinerBlocks({{"70B3D5", "IEEE Registration Authority"}, {"AABBCC", "A"}}));
  EXPECT_FALSE(vendors::holdsFinerBlocks({}));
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

}  // namespace
}  // namespace qf
