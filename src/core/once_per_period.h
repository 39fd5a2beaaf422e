#pragma once
// Lets a thing happen once per key and period: a log line that a hostile or stuck program could
// otherwise make the agent write for every request it sends.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace qf {

class OncePerPeriod {
 public:
  using Clock = std::chrono::steady_clock;
  explicit OncePerPeriod(Clock::duration period, std::function<Clock::time_point()> now = Clock::now);

  // True the first time a key is seen, and again once a whole period has passed since it was last true.
  bool allow(const std::string& key);
  // The keys the table holds now: the sweep keeps them to its threshold or to those of the last period.
  std::size_t keys() const;

  // Keys kept before the expired ones are swept out: the table stays small whatever the callers send.
  static constexpr std::size_t kKeysBeforeSweep = 256;

 private:
  void forgetExpired(Clock::time_point now);

  Clock::duration period_;
  std::function<Clock::time_point()> now_;
  mutable std::mutex mu_;
  std::map<std::string, Clock::time_point> last_;  // when each key was last allowed
};

}  // namespace qf
