#pragma once
// Runs work(i) once for every index below count with at most `width` calls in flight: `width` worker
// coroutines pull the next index from a shared counter, and the call returns when every worker has
// ended. A worker's exception is rethrown after all have ended.
//
// The workers and their join run on one strand. Asio 1.81's ranged parallel group still touches its
// operation list after starting the last operation; on a multi-threaded executor the group could
// complete on another thread and free that list first. On a strand no completion can overtake the
// start. The work itself (a ping process, a resolver call on the blocking pool) still runs in parallel.
#include <algorithm>
#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstddef>
#include <exception>
#include <vector>

#include "core/coroutines.h"

namespace qf {

namespace detail {

template <class Work>
boost::asio::awaitable<void> pullIndices(std::atomic<std::size_t>& next, std::size_t count, Work& work) {
  for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) co_await work(i);
}

template <class Work>
boost::asio::awaitable<void> joinWorkers(std::size_t count, std::size_t width, Work work) {
  namespace asio = boost::asio;
  auto ex = co_await asio::this_coro::executor;
  std::atomic<std::size_t> next{0};
  using Op = decltype(asio::co_spawn(ex, pullIndices(next, count, work), asio::deferred));
  std::vector<Op> workers;
  for (std::size_t k = 0; k < std::min(width, count); ++k)
    workers.push_back(asio::co_spawn(ex, pullIndices(next, count, work), asio::deferred));
  if (workers.empty()) co_return;
  auto [order, errors] = co_await asio::experimental::make_parallel_group(std::move(workers))
                             .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  for (const auto& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace detail

// work(i) must return an awaitable<void>.
template <class Work>
boost::asio::awaitable<void> forEachIndex(std::size_t count, std::size_t width, Work work) {
  co_await onOwnStrand(detail::joinWorkers(count, width, std::move(work)));
}

}  // namespace qf
