#pragma once
// Coroutine idioms shared by every layer, each explained once here.
//
// The GCC 12 work-around. GCC 12 (Debian 12's compiler, and the MinGW-w64 cross compiler) destroys twice
// a temporary that lives across a co_await when the co_await sits in a conditional operand (`?:`, `&&`,
// `||`), in a braced initializer, or in a call argument that converts a lambda to std::function. The
// result is a double free or a use after free, seen only under load. The remedy: give such a value a
// name in a statement of its own, then co_await in a plain statement. Every place that needs it says
// "GCC 12 work-around (core/coroutines.h)".
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <utility>

namespace qf {

// The completion token for an awaited operation whose error is a value to look at, not an exception:
// `auto [ec, n] = co_await socket.async_read_some(buffer, errorAsValue);`. Cancellation and time-outs end
// most of our waits on purpose, so they must not throw.
inline constexpr auto errorAsValue = boost::asio::as_tuple(boost::asio::use_awaitable);

// Runs op on a strand of its own, made on the caller's executor, and resumes the caller with its result.
// The operation's completions (socket, timer, and cancellation reactions that postOnCancel posts to it)
// then run one at a time without locks, even when the caller is on a multi-threaded pool with no strand,
// and without serialising the operation with anything else the caller's executor runs.
template <class T>
boost::asio::awaitable<T> onOwnStrand(boost::asio::awaitable<T> op) {
  auto strand = boost::asio::make_strand(co_await boost::asio::this_coro::executor);
  co_return co_await boost::asio::co_spawn(strand, std::move(op), boost::asio::use_awaitable);
}

}  // namespace qf
