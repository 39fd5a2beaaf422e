// The Windows side of the shared ping (platform/ping.cpp): IP Helper's echo, sent and awaited by a worker
// thread (echo_workers.h), and the arguments of the system's ping program that stands in where the system
// refuses that interface.
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <functional>
#include <mutex>
#include <optional>

#include "core/coroutines.h"
#include "core/deadline_or_cancel.h"
#include "platform/echo.h"
#include "platform/ping.h"
#include "platform/windows/echo_workers.h"

namespace qf::platform {

namespace asio = boost::asio;

namespace {

// The echo times itself out after 350 ms; this only bounds a completion the system never delivers.
constexpr std::chrono::milliseconds kEchoGuard{2000};

// What the worker thread and the caller share: the address, the attempt as the first to settle it gave
// it (the worker, a cancellation or the guard), and how to wake the caller. The worker wakes it only
// while it is registered, under the same lock that the caller's side takes to leave: so nothing is ever
// posted to an event loop that has gone.
class EchoState final : public EchoRequest {
 public:
  explicit EchoState(std::array<std::uint8_t, 4> target) : target_(target) {}

  std::array<std::uint8_t, 4> target() const override { return target_; }

  bool abandoned() const override { return settled(); }

  void finish(EchoAttempt attempt) override {
    std::lock_guard lock(m_);
    if (attempt_) return;
    attempt_ = std::move(attempt);
    if (wake_) wake_();
  }

  // False when already settled.
  bool settle(EchoAttempt attempt) {
    std::lock_guard lock(m_);
    if (attempt_) return false;
    attempt_ = std::move(attempt);
    return true;
  }

  bool settled() const {
    std::lock_guard lock(m_);
    return attempt_.has_value();
  }

  EchoAttempt result() const {
    std::lock_guard lock(m_);
    return *attempt_;
  }

  // wake must only post: it runs on a worker thread, under this state's lock.
  void registerWake(std::function<void()> wake) {
    std::lock_guard lock(m_);
    wake_ = std::move(wake);
  }

 private:
  const std::array<std::uint8_t, 4> target_;
  mutable std::mutex m_;
  std::optional<EchoAttempt> attempt_;
  std::function<void()> wake_;
};

// One echo as the caller sees it, on the strand its coroutine runs on. It leaves the shared state
// when it goes, whether the echo ended or its event loop is torn down with the echo pending.
struct AsioEcho {
  AsioEcho(asio::any_io_executor strand, std::array<std::uint8_t, 4> target)
      : wakeUp(strand), guard(strand), state(std::make_shared<EchoState>(target)) {}
  ~AsioEcho() { state->registerWake(nullptr); }
  asio::steady_timer wakeUp;  // never expires: cancelled to wake the caller once the echo is settled
  asio::steady_timer guard;
  std::shared_ptr<EchoState> state;
};

}  // namespace

asio::awaitable<EchoAttempt> echoOnce(CancelPtr cancel, std::array<std::uint8_t, 4> target) {
  auto echo = std::make_shared<AsioEcho>(co_await asio::this_coro::executor, target);
  DeadlineOrCancel ends(echo->guard, cancel, [echo, cancel] {
    bool cancelled = cancel && cancel->cancelled();
    if (echo->state->settle({true, Error{cancelled ? "cancelled" : "no echo completion"}}))
      echo->wakeUp.cancel();
  });
  std::weak_ptr<AsioEcho> weak = echo;
  echo->state->registerWake([weak, strand = echo->wakeUp.get_executor()] {
    asio::post(strand, [weak] {
      if (auto e = weak.lock()) e->wakeUp.cancel();
    });
  });
  echo->wakeUp.expires_at(asio::steady_timer::time_point::max());
  ends.endAfter(kEchoGuard);
  sendEcho(echo->state);
  while (!echo->state->settled()) co_await echo->wakeUp.async_wait(errorAsValue);
  co_return echo->state->result();
}

// One echo request, at most 350 ms for its reply.
std::vector<std::string> pingArguments(const std::string& ip) {
  return {"-n", "1", "-w", "350", ip};
}

PingMethod choosePingMethod() {
  return echoInterfaceOpens() ? PingMethod::EchoSocket : PingMethod::SystemCommand;
}

}  // namespace qf::platform
