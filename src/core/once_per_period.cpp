#include "core/once_per_period.h"

#include <iterator>

namespace qf {

OncePerPeriod::OncePerPeriod(Clock::duration period, std::function<Clock::time_point()> now)
    : period_(period), now_(std::move(now)) {}

bool OncePerPeriod::allow(const std::string& key) {
  auto now = now_();
  std::lock_guard lock(mu_);
  if (last_.size() >= kKeysBeforeSweep) forgetExpired(now);
  auto [at, added] = last_.try_emplace(key, now);
  if (added) return true;
  if (now - at->second < period_) return false;
  at->second = now;
  return true;
}

std::size_t OncePerPeriod::keys() const {
  std::lock_guard lock(mu_);
  return last_.size();
}

void OncePerPeriod::forgetExpired(Clock::time_point now) {
  for (auto it = last_.begin(); it != last_.end();)
    it = now - it->second >= period_ ? last_.erase(it) : std::next(it);
}

}  // namespace qf
