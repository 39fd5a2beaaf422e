#include <filesystem>

#include "registry_fixture.h"
#include "vendors/vendor_file.h"
#include "vendors/vendor_table.h"

namespace qf::test {
namespace {

using namespace std::chrono;

class VendorTableTest : public RegistryTest {
 protected:
  std::string vendorsFile() const { return path(kVendorsFile); }
  void setTable(VendorMap rows, WallTime date) { agent->replaceVendors(std::move(rows), date); }
};

WallTime at(sys_days day, nanoseconds sinceMidnight, seconds offset) {
  return WallTime::at(day + sinceMidnight - offset, offset);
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

  auto loaded = reload()->vendorTable();
  EXPECT_EQ(loaded.rows.at("00000A"), "A&B <Ltd>");
  EXPECT_EQ(loaded.rows.size(), 4u);
  EXPECT_EQ(formatTimeNanos(loaded.updated), "2024-05-06T07:08:09.12345+02:00");
}

TEST_F(VendorTableTest, UndecodableFileLeavesTableAndTimeUnchanged) {
  WallTime date = at(sys_days{2024y / 1 / 2}, 3h, 0s);
  for (std::string bad : {"{", R"({"rows":{"A":1}})", R"({"updated":"yesterday"})"}) {
    setTable({{"AABBCC", "X"}}, date);
    writeText(vendorsFile(), bad);
    agent->loadVendors();
    EXPECT_EQ(agent->vendorTable().rows.size(), 1u) << bad;
    EXPECT_EQ(formatTime(agent->vendorTable().updated), "2024-01-02T03:00:00Z") << bad;
    EXPECT_TRUE(reload()->vendorTable().updated.isZero()) << bad;
  }
}

TEST_F(VendorTableTest, FailedWriteIsReported) {
  std::filesystem::create_directory(vendorsFile());
  setTable({{"AABBCC", "X"}}, WallTime::now());
  EXPECT_FALSE(agent->saveVendors().ok());
  EXPECT_EQ(agent->vendorTable().rows.size(), 1u);
}

}  // namespace
}  // namespace qf::test
