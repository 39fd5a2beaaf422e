#include "core/blocking_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>
#include <future>
#include <memory>

#include "core/coroutines.h"

namespace qf {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

// Holds the tasks that wait on it until it opens; counts how many wait at once.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(m_);
    ++waiting_;
    most_ = std::max(most_, waiting_);
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
    --waiting_;
    ++passed_;
    cv_.notify_all();
  }
  bool waitForWaiting(int n) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, 5s, [&] { return waiting_ >= n; });
  }
  void open() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  bool waitForPassed(int n) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, 5s, [&] { return passed_ >= n; });
  }
  int most() {
    std::lock_guard lock(m_);
    return most_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int waiting_ = 0, most_ = 0, passed_ = 0;
  bool open_ = false;
};

bool waitForThreads(const BlockingPool& pool, std::size_t n, std::chrono::milliseconds limit = 5s) {
  for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(5ms))
    if (pool.threads() == n) return true;
  return false;
}

TEST(BlockingPool, StartsThreadsOnDemandUpToItsSizeAndEndsThemWhenIdle) {
  BlockingPool pool(3, 100ms);
  EXPECT_EQ(pool.threads(), 0u);
  Gate gate;
  for (int i = 0; i < 5; ++i) asio::post(pool, [&] { gate.pass(); });
  ASSERT_TRUE(gate.waitForWaiting(3));
  EXPECT_EQ(pool.threads(), 3u);
  gate.open();
  ASSERT_TRUE(gate.waitForPassed(5));
  EXPECT_EQ(gate.most(), 3);
  EXPECT_TRUE(waitForThreads(pool, 0));

  std::promise<void> ran;
  asio::post(pool, [&] { ran.set_value(); });  // after every thread has ended
  EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
}

TEST(BlockingPool, AThreadStaysForItsIdleTime) {
  BlockingPool pool(4, 1h);
  std::promise<void> ran;
  asio::post(pool, [&] { ran.set_value(); });
  ran.get_future().wait();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(pool.threads(), 1u);
}

// Work posted while the one thread waits for more wakes that thread: it neither waits out the idle time
// nor takes a second thread, though the size would allow one.
TEST(BlockingPool, AnIdleThreadTakesNewWorkAtOnce) {
  BlockingPool pool(2, 1h);
  std::promise<std::thread::id> first, second;
  asio::post(pool, [&] { first.set_value(std::this_thread::get_id()); });
  auto firstThread = first.get_future().get();
  std::this_thread::sleep_for(100ms);  // the thread is back waiting for work
  asio::post(pool, [&] { second.set_value(std::this_thread::get_id()); });
  auto ran = second.get_future();
  if (ran.wait_for(5s) != std::future_status::ready) {
    ADD_FAILURE() << "the idle thread was not woken for the task posted to it";
    asio::post(pool, [] {});  // starts the second thread, which runs the stuck task, so the pool can join
    ran.wait();
    return;
  }
  EXPECT_EQ(ran.get(), firstThread) << "a new thread ran the task while the idle one kept waiting";
  EXPECT_EQ(pool.threads(), 1u);
}

TEST(BlockingPool, ATimerFiresOnThePoolAfterEveryThreadHasEnded) {
  BlockingPool pool(2, 20ms);
  asio::steady_timer timer(pool.get_executor(), 300ms);
  std::promise<std::size_t> fired;
  timer.async_wait([&](boost::system::error_code ec) { fired.set_value(ec ? 0 : pool.threads()); });
  asio::post(pool, [] {});
  auto done = fired.get_future();
  EXPECT_TRUE(waitForThreads(pool, 0, 250ms));  // ended before the timer ran out
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(done.get(), 1u);  // its handler ran on a thread of the pool
}

TEST(BlockingPool, JoinWaitsForRunningWorkAndWhatItPosts) {
  BlockingPool pool(2, 1h);
  std::atomic<int> done{0};
  Gate started;
  asio::post(pool, [&] {
    started.pass();
    std::this_thread::sleep_for(100ms);
    asio::post(pool, [&] {
      std::this_thread::sleep_for(100ms);
      ++done;
    });
    ++done;
  });
  started.open();
  ASSERT_TRUE(started.waitForPassed(1));
  pool.join();
  EXPECT_EQ(done, 2);
  EXPECT_EQ(pool.threads(), 0u);

  auto handler = std::make_shared<int>(0);
  std::weak_ptr<int> seen = handler;
  asio::post(pool, [h = std::move(handler)] { ++*h; });  // after join: dropped, not kept
  EXPECT_TRUE(seen.expired());
}

TEST(BlockingPool, RunsCoroutinesForTheIoThreads) {
  BlockingPool pool(2, 20ms);
  asio::io_context io;
  auto caller = [&]() -> asio::awaitable<int> {
    auto io_thread = std::this_thread::get_id();
    auto other = co_await runOnPool(pool, [&] { return std::this_thread::get_id() != io_thread; });
    co_return other ? 42 : 0;
  };
  auto result = asio::co_spawn(io, caller(), asio::use_future);
  io.run();
  EXPECT_EQ(result.get(), 42);
}

}  // namespace
}  // namespace qf
