// The limit on repeated log lines, against a clock the test moves.
#include "core/once_per_period.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

using namespace std::chrono_literals;

struct ManualClock {
  OncePerPeriod::Clock::time_point now{};
  std::function<OncePerPeriod::Clock::time_point()> fn() {
    return [this] { return now; };
  }
};

TEST(OncePerPeriod, EachKeyOnceAnHour) {
  ManualClock clock;
  OncePerPeriod once(1h, clock.fn());
  EXPECT_TRUE(once.allow("curl"));
  EXPECT_FALSE(once.allow("curl"));
  EXPECT_TRUE(once.allow("python3"));  // another key has its own hour
  clock.now += 59min + 59s;
  EXPECT_FALSE(once.allow("curl"));
  clock.now += 1s;
  EXPECT_TRUE(once.allow("curl"));  // a whole hour after the first
  EXPECT_FALSE(once.allow("curl"));
  clock.now += 30min;
  EXPECT_FALSE(once.allow("curl"));  // the hour counts from the last line, not from the first refusal
  EXPECT_TRUE(once.allow("python3"));
}

// Many keys (a program that changes its name at will) neither grow the table for ever nor let a key
// through early when the old ones are swept out.
TEST(OncePerPeriod, SweepingOldKeysKeepsTheRecentOnes) {
  ManualClock clock;
  OncePerPeriod once(1h, clock.fn());
  EXPECT_TRUE(once.allow("recent"));
  for (int i = 0; i < 1000; ++i) {
    EXPECT_TRUE(once.allow("name" + std::to_string(i)));
    clock.now += 1s;
  }
  EXPECT_FALSE(once.allow("recent")) << "swept out before its hour";
  EXPECT_FALSE(once.allow("name999"));
  clock.now += 1h;
  EXPECT_TRUE(once.allow("name999"));
}

// Keys that come and go over many periods, as a program renamed for every request would send them: the
// expired ones are swept out, so the table never holds more than the sweep's threshold.
TEST(OncePerPeriod, TheTableStaysWithinTheSweepOverManyPeriods) {
  ManualClock clock;
  OncePerPeriod once(1h, clock.fn());
  for (int i = 0; i < 1000; ++i) {  // a hundred keys a period, over ten periods
    ASSERT_TRUE(once.allow("renamed" + std::to_string(i)));
    ASSERT_LE(once.keys(), OncePerPeriod::kKeysBeforeSweep)
        << "after key " << i << ": the expired keys were never swept out of the table";
    clock.now += 36s;
  }
}

}  // namespace
}  // namespace qf
