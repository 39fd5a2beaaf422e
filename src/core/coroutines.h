#pragma once
// Coroutine idioms shared by every layer, each explained once here.
//
// The GCC 12 work-around. GCC 12 (Debian 12's compiler, and the MinGW-w64 cross compiler) destroys twice
// a temporary that lives across a co_await when the co_await sits in a conditional operand (`?:`, `&&`,
// `||`), in a braced initializer, or in a call argument that converts a lambda to std::function, and
// when the awaited expression itself holds a `?:`: a double free or a use after free. A co_await in the
// condition of an if, while, for or switch resumes the coroutine at the wrong place when it declares no
// variable of its own: a crash. The remedy: give such a value a name in a statement of its own, then
// co_await in a plain statement. Every place that needs it says "GCC 12 work-around (core/coroutines.h)";
// tests/layout/coroutine_rule.py checks all but the lambda's form, which needs the types.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <optional>
#include <type_traits>
#include <utility>

namespace qf {

// The completion token for an awaited operation whose error is a value to look at, not an exception:
// `auto [ec, n] = co_await socket.async_read_some(buffer, errorAsValue);`. Cancellation and time-outs end
// most of our waits on purpose, so they must not throw.
inline constexpr auto errorAsValue = boost::asio::as_tuple(boost::asio::use_awaitable);

namespace detail {

template <class T>
boost::asio::awaitable<std::optional<T>> inOptional(boost::asio::awaitable<T> op) {
  co_return co_await std::move(op);
}

}  // namespace detail

// Runs op on `where` (an executor or an execution context) and resumes the caller with its result.
// Asio keeps a spawned coroutine's result in its completion, which needs a default-constructible type;
// a result without a default (a Result<T>) travels in an optional on the way, so no caller has to.
template <class Where, class T>
boost::asio::awaitable<T> awaitOn(Where&& where, boost::asio::awaitable<T> op) {
  if constexpr (std::is_void_v<T> || std::is_default_constructible_v<T>) {
    co_return co_await boost::asio::co_spawn(std::forward<Where>(where), std::move(op),
                                             boost::asio::use_awaitable);
  } else {
    auto running = boost::asio::co_spawn(std::forward<Where>(where), detail::inOptional(std::move(op)),
                                         boost::asio::use_awaitable);
    auto result = co_await std::move(running);
    co_return std::move(*result);
  }
}

// Runs fn, a plain function that may block (a file write, the system resolver), on `pool` and resumes
// the caller with its result: the I/O threads never wait on it. The work is named before the co_await:
// GCC 12 work-around (above).
template <class Pool, class Fn>
boost::asio::awaitable<std::invoke_result_t<Fn&>> runOnPool(Pool& pool, Fn fn) {
  using R = std::invoke_result_t<Fn&>;
  auto work = [](Fn fn) -> boost::asio::awaitable<R> { co_return fn(); };
  auto running = awaitOn(pool, work(std::move(fn)));
  co_return co_await std::move(running);
}

// Runs op on a strand of its own, made on the caller's executor, and resumes the caller with its result.
// The operation's completions (socket, timer, and cancellation reactions that postOnCancel posts to it)
// then run one at a time without locks, even when the caller is on a multi-threaded pool with no strand,
// and without serialising the operation with anything else the caller's executor runs.
template <class T>
boost::asio::awaitable<T> onOwnStrand(boost::asio::awaitable<T> op) {
  auto strand = boost::asio::make_strand(co_await boost::asio::this_coro::executor);
  co_return co_await awaitOn(strand, std::move(op));
}

}  // namespace qf
