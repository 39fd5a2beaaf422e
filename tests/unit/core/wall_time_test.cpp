#include "core/wall_time.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

using namespace std::chrono;

TEST(FormatTime, ZeroUtcAndOffsets) {
  EXPECT_EQ(formatTime(WallTime{}), "");
  auto instant = sys_days{year{2026} / 12 / 16} + hours{9} + minutes{5} + seconds{7} + nanoseconds{120000000};
  EXPECT_EQ(formatTime(WallTime::at(instant, seconds{0})), "2026-12-16T09:05:07Z");
  EXPECT_EQ(formatTime(WallTime::at(instant, hours{2})), "2026-12-16T11:05:07+02:00");
  EXPECT_EQ(formatTime(WallTime::at(instant, -(hours{9} + minutes{30}))), "2026-12-15T23:35:07-09:30");
  EXPECT_EQ(formatTimeNanos(WallTime::at(instant, hours{1})), "2026-12-16T10:05:07.12+01:00");
  EXPECT_EQ(formatTimeNanos(WallTime::at(sys_days{year{2026} / 1 / 2}, seconds{0})), "2026-01-02T00:00:00Z");
}

TEST(ParseTime, RoundTripsAndRefusesMalformedText) {
  for (std::string s :
       {"2026-12-16T10:05:07.123456789+01:00", "2026-12-16T10:05:07Z", "1999-02-28T23:59:59-05:30"}) {
    auto t = parseTime(s);
    ASSERT_TRUE(t) << s;
    EXPECT_EQ(formatTimeNanos(*t), s);
  }
  for (std::string s :
       {"", "2026-12-16", "2026-12-16T10:05:07", "2026-02-30T10:05:07Z", "2026-12-16T10:05:07+1:00",
        "2026-12-16T10:05:07.Z", "2026-12-16T25:00:00Z", "2026-12-16T10:05:07Zx"})
    EXPECT_FALSE(parseTime(s)) << s;
}

}  // namespace
}  // namespace qf
