#include "vendors/refresh_rule.h"

#include <gtest/gtest.h>

namespace qf::vendors {
namespace {

using namespace std::chrono;

TEST(VendorRefreshRule, ImportsWhenEmptyPrefixesAloneNeverImportedOrOlderThanThirtyDays) {
  WallTime now = WallTime::at(sys_days{year{2024} / 5 / 10} + hours{12}, hours{2});
  auto ago = [&](nanoseconds d) { return WallTime::at(now.utc - d, hours{-5}); };
  struct Case {
    const char* what;
    size_t entries;
    bool finerBlocks;
    WallTime importedAt;
    bool imports;
  } cases[] = {
      {"empty table", 0, false, ago(hours{1}), true},
      {"never imported", 5, true, WallTime{}, true},
      {"29 days", 5, true, ago(days{29}), false},
      {"exactly 30 days", 5, true, ago(days{30}), false},
      {"30 days and 1 ns", 5, true, ago(days{30} + nanoseconds{1}), true},
      {"31 days", 5, true, ago(days{31}), true},
      {"in the future", 5, true, ago(-days{400}), false},
      {"prefixes alone, 1 hour", 5, false, ago(hours{1}), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(needsImport(c.entries, c.finerBlocks, c.importedAt, now), c.imports) << c.what;
}

}  // namespace
}  // namespace qf::vendors
