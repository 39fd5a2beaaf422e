// Windows pings through IP Helper's asynchronous echo, completed by the waiter thread; where the system
// refuses that interface, through the system's ping program, whose own 350 ms wait the sweep is built
// around.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <mutex>
#include <optional>

#include "net/cancel_on_strand.h"
#include "net/ip_text.h"
#include "platform/ping.h"
#include "platform/process.h"
#include "platform/windows/echo_waiter.h"

namespace qf::platform {

namespace asio = boost::asio;
using Strand = asio::strand<asio::any_io_executor>;

namespace {

// The program waits 350 ms itself; the bound only guards against one that ignores its wait.
constexpr std::chrono::milliseconds kCommandLimit{2000};
// The echo times itself out after 350 ms; this only bounds a completion the system never delivers.
constexpr std::chrono::milliseconds kEchoGuard{2000};

enum class Ending { Outcome, Cancelled, GuardExpired };

struct AsioEcho;

// What the waiter thread holds of an echo: the address, and who settled it first. It reaches the
// caller's Asio objects only through a weak reference, and only while the caller still waits: the
// waiter may keep it after the caller and its event loop are gone, so its last reference must never
// destroy an Asio object on the waiter thread.
class EchoState final : public EchoRequest {
 public:
  EchoState(std::array<std::uint8_t, 4> target, std::weak_ptr<AsioEcho> caller)
      : target_(target), caller_(std::move(caller)) {}

  std::array<std::uint8_t, 4> target() const override { return target_; }

  bool abandoned() const override {
    std::lock_guard lock(m_);
    return ending_.has_value();
  }

  void finish(EchoOutcome outcome) override;

  // False when already settled.
  bool settle(Ending ending, EchoOutcome outcome) {
    std::lock_guard lock(m_);
    if (ending_) return false;
    ending_ = ending;
    outcome_ = outcome;
    return true;
  }

  std::pair<Ending, EchoOutcome> result() const {
    std::lock_guard lock(m_);
    return {*ending_, outcome_};
  }

 private:
  const std::array<std::uint8_t, 4> target_;
  const std::weak_ptr<AsioEcho> caller_;
  mutable std::mutex m_;
  std::optional<Ending> ending_;
  EchoOutcome outcome_ = EchoOutcome::NoReply;
};

// One echo as the caller sees it. Its timer is both the guard and the signal: whoever settles the echo
// first (waiter thread, cancellation, guard) moves the timer's expiry to the past, which ends the wait
// even when it has not begun yet.
struct AsioEcho {
  explicit AsioEcho(Strand strand) : timer(strand) {}
  asio::steady_timer timer;
  std::shared_ptr<EchoState> state;

  // Only on the strand.
  void wake() { timer.expires_at(asio::steady_timer::time_point::min()); }
};

void EchoState::finish(EchoOutcome outcome) {
  if (!settle(Ending::Outcome, outcome)) return;
  // Settled by the waiter first: the caller still waits, so it is alive and its loop has work.
  if (auto echo = caller_.lock()) asio::post(echo->timer.get_executor(), [echo] { echo->wake(); });
}

asio::awaitable<std::pair<Ending, EchoOutcome>> echoOnce(CancelPtr cancel,
                                                         std::array<std::uint8_t, 4> target) {
  auto echo = std::make_shared<AsioEcho>(Strand(co_await asio::this_coro::executor));
  echo->state = std::make_shared<EchoState>(target, echo);
  echo->timer.expires_after(kEchoGuard);
  auto stop = postOnCancel(cancel, echo->timer.get_executor(), [echo] {
    if (echo->state->settle(Ending::Cancelled, EchoOutcome::NoReply)) echo->wake();
  });
  sendEcho(echo->state);
  co_await echo->timer.async_wait(asio::as_tuple(asio::use_awaitable));
  echo->state->settle(Ending::GuardExpired, EchoOutcome::NoReply);
  co_return echo->state->result();
}

asio::awaitable<Status> commandOnce(CancelPtr cancel, std::string ip) {
  // One echo request, at most 350 ms for its reply.
  ProgramCall call{"ping", {"-n", "1", "-w", "350", ip}, false, kCommandLimit};
  auto outcome = co_await runProcess(std::move(call), std::move(cancel));
  if (!outcome) co_return outcome.error();
  if (outcome->exitCode != 0) co_return Error{"ping: exit status " + std::to_string(outcome->exitCode)};
  co_return std::nullopt;
}

}  // namespace

PingMethod choosePingMethod() {
  return echoInterfaceOpens() ? PingMethod::EchoSocket : PingMethod::SystemCommand;
}

asio::awaitable<Status> pingOnce(PingMethod method, CancelPtr cancel, std::string ip) {
  auto addr = parseIP(ip);
  if (!addr || !addr->dotted) co_return Error{"not an IPv4 address: " + ip};
  if (cancel && cancel->cancelled()) co_return Error{"cancelled"};
  if (method == PingMethod::EchoSocket) {
    auto [ending, outcome] = co_await asio::co_spawn(asio::make_strand(co_await asio::this_coro::executor),
                                                     echoOnce(cancel, addr->v4()), asio::use_awaitable);
    if (ending == Ending::Cancelled) co_return Error{"cancelled"};
    if (ending == Ending::GuardExpired) co_return Error{"no echo completion"};
    if (outcome == EchoOutcome::Reply) co_return std::nullopt;
    if (outcome == EchoOutcome::NoReply) co_return Error{"no echo reply"};
  }
  co_return co_await commandOnce(std::move(cancel), std::move(ip));
}

}  // namespace qf::platform
