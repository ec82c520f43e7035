#pragma once
// The clock services read "now" from (fixed in tests), and the two notions of today: the UTC
// calendar date and the date in Angola (UTC+1, no daylight saving).
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace nimbora::core {

using TimePoint = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }
};

// A clock that stands still until moved; safe to read from several threads.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(TimePoint at) : ms_(toMs(at)) {}
  TimePoint now() const override { return TimePoint(std::chrono::milliseconds(ms_.load())); }
  void set(TimePoint at) { ms_.store(toMs(at)); }
  void advance(std::chrono::milliseconds by) { ms_.fetch_add(by.count()); }

 private:
  static long long toMs(TimePoint t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  }
  std::atomic<long long> ms_;
};

// Angola's offset from UTC.
inline constexpr std::chrono::hours kAngolaOffset{1};

// "2026-03-05T10:04:05.123Z", as a browser's toISOString writes it.
std::string isoTimestamp(TimePoint t);
// "2026-03-05": the UTC calendar date.
std::string utcDate(TimePoint t);
// The calendar date in Angola (the UTC date one hour ahead).
std::string angolaDate(TimePoint t);
// Milliseconds since the epoch (JavaScript's Date.now()).
long long epochMs(TimePoint t);

// Wall-clock fields of a moment.
struct CivilTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Reads ISO 8601 text the way a browser's Date does: a date alone is UTC midnight; a date and
// time with "Z" or an offset is that moment; a date and time without either is wall time in
// `localOffset` (the display zone). Nothing on malformed text or impossible dates.
std::optional<TimePoint> parseIsoTimestamp(std::string_view text,
                                           std::chrono::minutes localOffset = kAngolaOffset);
// The wall-clock fields of `t` at `offset` from UTC.
CivilTime civilTime(TimePoint t, std::chrono::minutes offset = std::chrono::minutes{0});
// Days since 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(int year, int month, int day);

}  // namespace nimbora::core
