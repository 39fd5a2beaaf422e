#pragma once
// Runs one coroutine to its end on a private event loop and hands back what it returned, or throws what
// it threw: a test of an operation that throws must fail, never read a value that was not made.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qf::test {

template <class T>
T runAwait(boost::asio::awaitable<T> op, int threads = 1) {
  boost::asio::io_context io;
  std::optional<T> out;
  std::exception_ptr failure;
  boost::asio::co_spawn(
      io, [&]() -> boost::asio::awaitable<void> { out.emplace(co_await std::move(op)); },
      [&](std::exception_ptr e) { failure = e; });
  std::vector<std::thread> extra;
  for (int i = 1; i < threads; ++i) extra.emplace_back([&io] { io.run(); });
  io.run();
  for (auto& t : extra) t.join();
  if (failure) std::rethrow_exception(failure);
  if (!out) throw std::logic_error("the coroutine never finished: its event loop ran out of work");
  return std::move(*out);
}

}  // namespace qf::test
