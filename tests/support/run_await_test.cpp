// The helper every coroutine test runs through: what the coroutine throws, or its never finishing,
// must reach the test as a failure, never as a value nobody made.
#include "support/run_await.h"

#include <gtest/gtest.h>

#include <boost/asio/async_result.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <stdexcept>
#include <string>

namespace qf::test {
namespace {

namespace asio = boost::asio;

asio::awaitable<std::string> throwing() {
  throw std::runtime_error("the operation failed");
  co_return "never";
}

// Suspends on an operation that drops its completion: the event loop runs out of work first.
asio::awaitable<std::string> abandoned() {
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>([](auto&&) {}, asio::use_awaitable);
  co_return "never";
}

TEST(RunAwait, WhatTheCoroutineThrowsReachesTheTest) {
  for (int threads : {1, 2}) {
    try {
      auto value = runAwait(throwing(), threads);
      ADD_FAILURE() << "returned normally with \"" << value << "\" on " << threads << " thread(s)";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "the operation failed");
    }
  }
}

TEST(RunAwait, ACoroutineThatNeverFinishesIsAnError) {
  EXPECT_THROW(runAwait(abandoned()), std::logic_error);
}

}  // namespace
}  // namespace qf::test
