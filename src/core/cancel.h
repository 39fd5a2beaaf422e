#pragma once
// A cancellation context that many operations can watch at once (a scan hands one to every ping
// and every TCP probe). Cancelling is idempotent; callbacks run once, on the cancelling thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace qf {

class CancelToken {
 public:
  class Subscription {
   public:
    Subscription() = default;
    Subscription(std::shared_ptr<CancelToken> token, std::uint64_t id) : token_(std::move(token)), id_(id) {}
    Subscription(Subscription&& o) noexcept : token_(std::move(o.token_)), id_(o.id_) {}
    Subscription& operator=(Subscription&& o) noexcept {
      reset();
      token_ = std::move(o.token_);
      id_ = o.id_;
      return *this;
    }
    ~Subscription() { reset(); }
    // Blocks while the callback runs, so after reset() the callback never touches a dead object.
    void reset() {
      if (token_) token_->unsubscribe(id_);
      token_.reset();
    }

   private:
    std::shared_ptr<CancelToken> token_;
    std::uint64_t id_ = 0;
  };

  static std::shared_ptr<CancelToken> make() { return std::make_shared<CancelToken>(); }

  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

  void cancel() {
    std::lock_guard lock(m_);
    if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
    for (auto& [id, fn] : callbacks_) fn();
    callbacks_.clear();
  }

  // Runs fn at once when already cancelled. fn must not subscribe or unsubscribe itself.
  [[nodiscard]] static Subscription onCancel(const std::shared_ptr<CancelToken>& token,
                                             std::function<void()> fn) {
    std::unique_lock lock(token->m_);
    if (token->cancelled()) {
      lock.unlock();
      fn();
      return {};
    }
    auto id = ++token->next_;
    token->callbacks_.emplace(id, std::move(fn));
    return Subscription(token, id);
  }

 private:
  void unsubscribe(std::uint64_t id) {
    std::lock_guard lock(m_);
    callbacks_.erase(id);
  }

  std::atomic<bool> cancelled_{false};
  std::mutex m_;
  std::uint64_t next_ = 0;
  std::map<std::uint64_t, std::function<void()>> callbacks_;
};

using CancelPtr = std::shared_ptr<CancelToken>;

}  // namespace qf
