#include "support/fake_sources.h"

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace qf::test {

namespace asio = boost::asio;

namespace {

constexpr auto kPoll = std::chrono::milliseconds(2);
constexpr auto kLongestHold = std::chrono::seconds(10);

// Polls rather than waits on a signal: simple, free of lost wake-ups, and bounded. Callers name the
// condition before awaiting: GCC 12 work-around (core/coroutines.h).
asio::awaitable<void> waitWhile(std::function<bool()> held) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  const auto deadline = std::chrono::steady_clock::now() + kLongestHold;
  while (held() && std::chrono::steady_clock::now() < deadline) {
    timer.expires_after(kPoll);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

}  // namespace

std::size_t FakeSources::Log::count(const std::string& event) const {
  return std::size_t(std::count(events.begin(), events.end(), event));
}

void FakeSources::Gate::enter(std::size_t& maxInFlight) {
  ++inFlight;
  maxInFlight = std::max(maxInFlight, inFlight);
  if (openAt != 0 && inFlight >= openAt) open = true;
}

void FakeSources::holdPings(Hold how) {
  std::lock_guard lock(m_);
  hold_ = how;
  released_ = false;
}

void FakeSources::release() {
  std::lock_guard lock(m_);
  hold_ = Hold::None;
  released_ = true;
}

void FakeSources::holdPingsUntilInFlight(std::size_t n) {
  std::lock_guard lock(m_);
  pingGate_ = Gate{0, n, false};
}

void FakeSources::holdLookupsUntilInFlight(std::size_t n) {
  std::lock_guard lock(m_);
  lookupGate_ = Gate{0, n, false};
}

FakeSources::Log FakeSources::log() const {
  std::lock_guard lock(m_);
  return log_;
}

bool FakeSources::waitUntil(const std::function<bool(const Log&)>& ready,
                            std::chrono::milliseconds limit) const {
  std::unique_lock lock(m_);
  return changed_.wait_for(lock, limit, [&] { return ready(log_); });
}

void FakeSources::record(const std::string& event) {
  log_.events.push_back(event);
  changed_.notify_all();
}

bool FakeSources::pingHeld(const CancelPtr& cancel) const {
  std::lock_guard lock(m_);
  if (pingGate_.openAt != 0 && !pingGate_.open) return true;
  if (released_) return false;
  return hold_ == Hold::UntilReleased || (hold_ == Hold::UntilCancelled && !cancel->cancelled());
}

asio::awaitable<Status> FakeSources::pingOnce(CancelPtr cancel, Ipv4 ip) {
  {
    std::lock_guard lock(m_);
    log_.pinged.push_back(ip);
    log_.pingContexts.insert(cancel.get());
    pingGate_.enter(log_.maxPingsInFlight);
    record("ping");
  }
  std::function<bool()> held = [this, cancel] { return pingHeld(cancel); };
  co_await waitWhile(std::move(held));
  std::lock_guard lock(m_);
  --pingGate_.inFlight;
  ++log_.pingsEnded;
  if (cancel->cancelled()) ++log_.pingsEndedByCancel;
  record("ping-end");
  co_return cancel->cancelled() ? Status(Error{"cancelled"}) : Status();
}

asio::awaitable<ArpMap> FakeSources::arpTable() {
  std::lock_guard lock(m_);
  ++log_.arpCalls;
  record("arp");
  co_return arp;
}

asio::awaitable<SsdpMap> FakeSources::discoverSSDP(std::chrono::nanoseconds wait, std::optional<Ipv4> via) {
  std::lock_guard lock(m_);
  log_.ssdpWaits.push_back(wait);
  log_.ssdpVia.push_back(via);
  record("ssdp");
  co_return ssdp;
}

asio::awaitable<Result<std::vector<std::string>>> FakeSources::reverseLookup(Ipv4 ip) {
  {
    std::lock_guard lock(m_);
    log_.lookedUp.push_back(ip);
    lookupGate_.enter(log_.maxLookupsInFlight);
    record("lookup");
  }
  std::function<bool()> held = [this] {
    std::lock_guard lock(m_);
    return lookupGate_.openAt != 0 && !lookupGate_.open;
  };
  co_await waitWhile(std::move(held));
  std::lock_guard lock(m_);
  --lookupGate_.inFlight;
  ++log_.lookupsEnded;
  changed_.notify_all();
  auto it = names.find(ip);
  if (it == names.end()) co_return Error{"no name"};
  co_return it->second;
}

asio::awaitable<std::vector<std::string>> FakeSources::scanServices(CancelPtr cancel, Ipv4 ip) {
  std::lock_guard lock(m_);
  log_.servicesProbed.push_back(ip);
  log_.serviceContexts.insert(cancel.get());
  record("services");
  auto it = services.find(ip);
  co_return it == services.end() ? std::vector<std::string>{} : it->second;
}

std::vector<NetworkInfo> FakeSources::localNetworks() {
  std::lock_guard lock(m_);
  ++log_.networkCalls;
  return networks;
}

}  // namespace qf::test
