#include "core/deadline_or_cancel.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <optional>

namespace qf {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

struct Case {
  const char* name;
  bool cancelledBeforeWatch;
  bool cancelledWhileWaiting;
  std::chrono::milliseconds limit;
  std::chrono::milliseconds operationLasts;  // the watch goes when the operation is over
  bool endsEarly;
};

// How many times the watch ran its reaction, on a strand as the operations use it.
int reactions(const Case& c) {
  asio::io_context io;
  asio::steady_timer timer(asio::make_strand(io));
  auto cancel = CancelToken::make();
  if (c.cancelledBeforeWatch) cancel->cancel();
  int ends = 0;
  auto end = [&ends] { ++ends; };
  std::optional<DeadlineOrCancel<decltype(end)>> watch;
  watch.emplace(timer, cancel, end);
  watch->endAfter(c.limit);
  if (c.cancelledWhileWaiting) cancel->cancel();
  asio::steady_timer operation(io, c.operationLasts);
  operation.async_wait([&watch](boost::system::error_code) { watch.reset(); });
  io.run();
  return ends;
}

TEST(DeadlineOrCancel, TheFirstOfDeadlineAndCancelEndsTheOperationAndNothingEndsItOnceOver) {
  const Case cases[] = {
      {"deadline passes", false, false, 10ms, 300ms, true},
      {"cancelled while waiting", false, true, 10s, 300ms, true},
      {"already cancelled", true, false, 10s, 300ms, true},
      {"operation over first", false, false, 100ms, 0ms, false},
  };
  for (const auto& c : cases) EXPECT_EQ(reactions(c) > 0, c.endsEarly) << c.name;
}

}  // namespace
}  // namespace qf
