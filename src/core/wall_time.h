#pragma once
// A point in time together with the UTC offset it was taken in, as the time stamps of this agent
// carry it. The zero value means "never".
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qf {

struct WallTime {
  std::chrono::sys_time<std::chrono::nanoseconds> utc{};
  std::chrono::seconds offset{0};
  bool zero = true;

  bool isZero() const { return zero; }
  static WallTime now();  // local time of this machine
  static WallTime at(std::chrono::sys_time<std::chrono::nanoseconds> utc, std::chrono::seconds offset) {
    return WallTime{utc, offset, false};
  }
};

// The date and time of day in the time's own offset, to the whole second: four-digit year, month and day
// joined by dateSep, then `between`, then hours:minutes:seconds. Time stamps and log lines both use it.
std::string formatDateTime(const WallTime& t, char dateSep, char between);
// RFC 3339 to the whole second in the time's own offset ("Z" for zero); "" for the zero time.
std::string formatTime(const WallTime& t);
// RFC 3339 with up to nine fraction digits, trailing zeros dropped (no point when the fraction is zero).
std::string formatTimeNanos(const WallTime& t);
// Reads RFC 3339 date-time text (fraction optional, "Z"/"z" or a +hh:mm/-hh:mm offset).
std::optional<WallTime> parseTime(std::string_view text);

}  // namespace qf
