#pragma once
// A child program's standard output, read the same way on every platform.
#include <algorithm>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <cstddef>
#include <string>

#include "core/coroutines.h"

namespace qf::platform {

// Enough for any neighbour listing; beyond it the output is read and dropped so the child never blocks.
inline constexpr std::size_t kOutputCap = 16 * 1024 * 1024;

// Reads `out` to its end (or its first error), keeping at most kOutputCap bytes in `output`.
template <typename Stream>
boost::asio::awaitable<void> readCapped(Stream& out, std::string& output) {
  char buf[4096];
  for (;;) {
    auto [ec, n] = co_await out.async_read_some(boost::asio::buffer(buf), errorAsValue);
    if (output.size() < kOutputCap) output.append(buf, std::min(n, kOutputCap - output.size()));
    if (ec) co_return;
  }
}

}  // namespace qf::platform
