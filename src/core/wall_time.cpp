#include "core/wall_time.h"

#include <cstdio>

#include "core/clock.h"

namespace qf {

using namespace std::chrono;

WallTime WallTime::now() {
  auto utc = time_point_cast<nanoseconds>(system_clock::now());
  return at(utc,
            platform::localUtcOffset(system_clock::to_time_t(time_point_cast<system_clock::duration>(utc))));
}

std::string formatDateTime(const WallTime& t, char dateSep, char between) {
  auto local = t.utc + t.offset;
  auto day = floor<days>(local);
  year_month_day ymd{day};
  hh_mm_ss hms{floor<nanoseconds>(local - day)};
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d%c%02u%c%02u%c%02d:%02d:%02d", int(ymd.year()), dateSep,
                        unsigned(ymd.month()), dateSep, unsigned(ymd.day()), between,
                        int(hms.hours().count()), int(hms.minutes().count()), int(hms.seconds().count()));
  return std::string(buf, n);
}

namespace {

std::string formatWith(const WallTime& t, bool withFraction) {
  if (t.isZero()) return "";
  std::string out = formatDateTime(t, '-', 'T');
  char buf[64];
  if (withFraction) {
    auto local = t.utc + t.offset;
    hh_mm_ss hms{floor<nanoseconds>(local - floor<days>(local))};
    long long frac = hms.subseconds().count();
    if (frac != 0) {
      std::snprintf(buf, sizeof buf, ".%09lld", frac);
      std::string f(buf);
      while (f.back() == '0') f.pop_back();
      out += f;
    }
  }
  long long off = t.offset.count();
  if (off == 0) return out + "Z";
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  std::snprintf(buf, sizeof buf, "%c%02lld:%02lld", sign, off / 3600, (off / 60) % 60);
  return out + buf;
}

bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::string formatTime(const WallTime& t) {
  return formatWith(t, false);
}
std::string formatTimeNanos(const WallTime& t) {
  return formatWith(t, true);
}

std::optional<WallTime> parseTime(std::string_view s) {
  int y, mo, d, h, mi, se;
  if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) || s[13] != ':' ||
      !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se))
    return std::nullopt;
  size_t pos = 19;
  long long nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    size_t start = ++pos;
    long long scale = 100000000;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (pos - start < 9) nanos += (s[pos] - '0') * scale, scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  if (pos >= s.size()) return std::nullopt;
  long long offset = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om))
      return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    offset = (oh * 3600LL + om * 60LL) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  year_month_day ymd{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
  if (!ymd.ok() || h > 23 || mi > 59 || se > 59) return std::nullopt;
  auto local = sys_days{ymd} + hours{h} + minutes{mi} + seconds{se} + nanoseconds{nanos};
  return WallTime::at(local - seconds{offset}, seconds{offset});
}

}  // namespace qf
