#pragma once
// The log lines that say a program of another account was refused: the user learns that something
// tried, and a program that keeps trying writes one line an hour, not one per request.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "core/once_per_period.h"
#include "platform/peer_account.h"

namespace qf {

class RefusalLog {
 public:
  using Write = std::function<void(std::string_view line)>;
  RefusalLog(OncePerPeriod::Clock::duration period, std::function<OncePerPeriod::Clock::time_point()> now,
             Write write);

  // A client of another account, refused before its request was read.
  void client(const platform::SocketOwner& owner);
  // A local page served by another account's program, refused by the request guard.
  void page(const std::string& origin, const platform::SocketOwner& owner);

 private:
  void once(const std::string& key, const std::string& line);

  OncePerPeriod once_;
  Write write_;
};

// The process's log of refusals: at most one line per program and hour, on standard error.
RefusalLog& refusalLog();

}  // namespace qf
