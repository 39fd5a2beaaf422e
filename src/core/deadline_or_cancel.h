#pragma once
// "A timer or a cancellation ends the operation", written once for the operations that wait on sockets
// or on a child program: both ends run the same reaction, on the operation's strand.
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>
#include <utility>

#include "core/cancel.h"
#include "core/cancel_on_strand.h"

namespace qf {

// Watches the caller's token from its construction and, once armed, the timer: the first of the two runs
// `end` on the timer's executor (its strand), so the reaction never races the operation. `end` may run
// twice (a cancel after the deadline), and must keep alive whatever it touches: a posted reaction can
// run after the operation has finished. Destroying the watch (the operation is over) disarms both.
template <class Fn>
class DeadlineOrCancel {
 public:
  DeadlineOrCancel(boost::asio::steady_timer& timer, const CancelPtr& cancel, Fn end)
      : timer_(timer), end_(std::move(end)), onCancel_(postOnCancel(cancel, timer.get_executor(), end_)) {}
  ~DeadlineOrCancel() { timer_.cancel(); }
  DeadlineOrCancel(const DeadlineOrCancel&) = delete;
  DeadlineOrCancel& operator=(const DeadlineOrCancel&) = delete;

  // Armed separately, and only when the operation starts the wait the limit is for.
  void endAfter(boost::asio::steady_timer::duration limit) {
    timer_.expires_after(limit);
    arm();
  }
  void endAt(boost::asio::steady_timer::time_point deadline) {
    timer_.expires_at(deadline);
    arm();
  }

 private:
  void arm() {
    timer_.async_wait([end = end_](boost::system::error_code ec) {
      if (!ec) end();  // an error is the timer's own cancel: the operation ended first
    });
  }

  boost::asio::steady_timer& timer_;
  Fn end_;
  CancelToken::Subscription onCancel_;
};

}  // namespace qf
