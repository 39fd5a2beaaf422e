#include "core/save_retry.h"

#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>
#include <condition_variable>
#include <vector>

namespace qf {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A save that fails a given number of times, then lands; it records when each attempt ran.
class FlakySave {
 public:
  explicit FlakySave(int failures) : failuresLeft_(failures) {}

  void attach(SaveRetry& retry) { retry_ = &retry; }
  void operator()() {
    bool failed;
    {
      std::lock_guard lock(m_);
      times_.push_back(Clock::now());
      failed = failuresLeft_-- > 0;
    }
    cv_.notify_all();
    retry_->settle(failed);
  }
  bool waitForAttempts(std::size_t n, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, [&] { return times_.size() >= n; });
  }
  std::vector<Clock::time_point> times() {
    std::lock_guard lock(m_);
    return times_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Clock::time_point> times_;
  int failuresLeft_;
  SaveRetry* retry_ = nullptr;
};

struct RetryRig {
  explicit RetryRig(int failures, RetryWaits waits)
      : save(failures), retry(pool.get_executor(), waits, [this] { save(); }) {
    save.attach(retry);
  }
  ~RetryRig() {
    retry.stop();
    pool.join();
  }
  boost::asio::thread_pool pool{1};
  FlakySave save;
  SaveRetry retry;
};

// Timers never end early, so each wait is at least its planned length; an upper bound would only
// measure how busy the machine is, unless it is as far from the wrong wait as from the right one.
TEST(SaveRetry, WaitsDoubleUpToTheMostUntilASaveLands) {
  // Doubling gives waits that neither a wait growing by steps nor one capped too early reaches.
  const RetryWaits waits{.first = 25ms, .most = 500ms};
  RetryRig rig(5, waits);
  auto failedAt = Clock::now();
  rig.retry.settle(true);  // the save of a label failed
  ASSERT_TRUE(rig.save.waitForAttempts(6, 10s));
  auto times = rig.save.times();
  const std::chrono::milliseconds planned[] = {25ms, 50ms, 100ms, 200ms, 400ms, 500ms};
  auto last = failedAt;
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_GE(times[i] - last, planned[i]) << "wait " << i;
    last = times[i];
  }
  // The sixth landed: nothing runs after it.
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(rig.save.times().size(), 6u);

  // A new failure starts again from the first wait, not from the most the failures had reached: the
  // bound leaves a loaded machine 400 ms.
  auto failedAgainAt = Clock::now();
  rig.retry.settle(true);
  ASSERT_TRUE(rig.save.waitForAttempts(7, 10s));
  auto again = rig.save.times().at(6) - failedAgainAt;
  EXPECT_GE(again, waits.first);
  EXPECT_LT(again, waits.first + 400ms);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(rig.save.times().size(), 7u);
}

TEST(SaveRetry, ASaveThatLandsCallsTheRetryOff) {
  RetryRig rig(0, {.first = 150ms, .most = 150ms});
  rig.retry.settle(true);
  rig.retry.settle(false);  // a label's save landed before the wait ended
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(rig.save.times().empty());
}

TEST(SaveRetry, FailuresDuringAWaitPlanNoSecondRetry) {
  RetryRig rig(0, {.first = 100ms, .most = 100ms});
  for (int i = 0; i < 5; ++i) rig.retry.settle(true);
  ASSERT_TRUE(rig.save.waitForAttempts(1, 10s));
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(rig.save.times().size(), 1u);
}

TEST(SaveRetry, StopCallsOffTheWaitingRetry) {
  RetryRig rig(1000, {.first = 100ms, .most = 100ms});
  rig.retry.settle(true);
  rig.retry.stop();
  rig.retry.settle(true);  // a save that ends after the stop plans nothing
  std::this_thread::sleep_for(400ms);
  EXPECT_TRUE(rig.save.times().empty());
}

}  // namespace
}  // namespace qf
