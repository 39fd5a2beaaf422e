#include "core/coroutines.h"

#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>
#include <thread>

#include "core/result.h"
#include "support/run_await.h"

namespace qf {
namespace {

namespace asio = boost::asio;

// A Result has no default value: it must still come back from the pool whole, value or error.
TEST(Coroutines, RunOnPoolRunsOffTheCallersThreadAndHandsBackResultsWithoutDefault) {
  asio::thread_pool pool(1);
  auto caller = std::this_thread::get_id();
  auto ranOn =
      test::runAwait(runOnPool(pool, [] { return Result<std::thread::id>(std::this_thread::get_id()); }));
  ASSERT_TRUE(ranOn.ok());
  EXPECT_NE(*ranOn, caller);

  auto failed = test::runAwait(runOnPool(pool, [] { return Result<int>(Error{"refused"}); }));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "refused");

  bool ran = false;
  auto noValue = [&]() -> asio::awaitable<bool> {
    co_await runOnPool(pool, [&ran] { ran = true; });
    co_return ran;  // the caller resumes only once the work is done
  };
  EXPECT_TRUE(test::runAwait(noValue()));
  pool.join();
}

}  // namespace
}  // namespace qf
