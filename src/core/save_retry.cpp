#include "core/save_retry.h"

#include <algorithm>

namespace qf {

SaveRetry::SaveRetry(boost::asio::any_io_executor executor, RetryWaits waits, std::function<void()> save)
    : executor_(std::move(executor)), waits_(waits), save_(std::move(save)), next_(waits.first) {}

void SaveRetry::settle(bool behind) {
  std::lock_guard lock(m_);
  if (!behind) {
    next_ = waits_.first;
    if (armed_) timer_->cancel();
    armed_ = 0;
    return;
  }
  if (armed_ || stopped_) return;  // a later failure waits for the retry already planned
  armed_ = ++tickets_;
  if (!timer_) timer_.emplace(executor_);
  timer_->expires_after(next_);
  next_ = std::min(next_ * 2, waits_.most);
  timer_->async_wait(
      [this, ticket = armed_](const boost::system::error_code& ec) { fire(ticket, ec.failed()); });
}

void SaveRetry::stop() {
  std::lock_guard lock(m_);
  stopped_ = true;
  if (armed_) timer_->cancel();
  armed_ = 0;
}

void SaveRetry::fire(std::uint64_t ticket, bool cancelled) {
  {
    std::lock_guard lock(m_);
    // A wait called off may still end as though it ran out, when it did so just before.
    if (cancelled || stopped_ || armed_ != ticket) return;
    armed_ = 0;
  }
  save_();
}

}  // namespace qf
