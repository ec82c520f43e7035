/*
 * Converts between time points, civil dates at a minute offset and ISO 8601 text using plain
 * day-count arithmetic. Time points are counted in milliseconds since the epoch. civilTime splits
 * them into days and time of day with floor division, so instants before 1970 still land on the
 * right date, and civilFromDays turns the day count into a date. Parsing runs the other way
 * through daysFromCivil, subtracting the zone offset found in the text or the caller's local
 * offset.
 */
#include "client/core/clock.hpp"

#include <cstdio>

namespace nimbora::core {

long long daysFromCivil(int year, int month, int day) {
  // Howard Hinnant's days_from_civil.
  const long long y = static_cast<long long>(year) - (month <= 2 ? 1 : 0);
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long mp = (month + 9) % 12;
  const long long doy = (153 * mp + 2) / 5 + day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Day 0 is 1970-01-01: for that date y is 1969, era 4, yoe 369, mp 10, doy 306 and doe 135080,
  // and 4 × 146097 + 135080 equals 719468.
  return era * 146097 + doe - 719468;
}

namespace {

// Inverse of daysFromCivil; months are counted from March inside the year, so the leap day falls
// at its end.
void civilFromDays(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Rounds towards negative infinity: floorDiv(-1, 86400000) is -1, whereas plain division gives 0.
long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

std::string dateText(const CivilTime& c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
  return buf;
}

// Reads exactly `n` digits at `pos`.
bool digits(std::string_view s, size_t& pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  pos += n;
  return true;
}

}  // namespace

long long epochMs(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

CivilTime civilTime(TimePoint t, std::chrono::minutes offset) {
  const long long ms = epochMs(t) + static_cast<long long>(offset.count()) * 60000;
  const long long days = floorDiv(ms, 86400000);
  // Always 0..86399999 thanks to floorDiv; one millisecond before the epoch becomes day -1 at
  // 23:59:59.999.
  long long rest = ms - days * 86400000;
  CivilTime c;
  civilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(rest / 3600000);
  rest %= 3600000;
  c.minute = static_cast<int>(rest / 60000);
  rest %= 60000;
  c.second = static_cast<int>(rest / 1000);
  c.millisecond = static_cast<int>(rest % 1000);
  return c;
}

std::string isoTimestamp(TimePoint t) {
  const CivilTime c = civilTime(t);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", c.year, c.month, c.day, c.hour, c.minute,
                c.second, c.millisecond);
  return buf;
}

std::string utcDate(TimePoint t) { return dateText(civilTime(t)); }

std::string angolaDate(TimePoint t) { return dateText(civilTime(t, kAngolaOffset)); }

std::optional<TimePoint> parseIsoTimestamp(std::string_view s, std::chrono::minutes localOffset) {
  size_t pos = 0;
  CivilTime c;
  if (!digits(s, pos, 4, c.year) || pos >= s.size() || s[pos++] != '-' || !digits(s, pos, 2, c.month) ||
      pos >= s.size() || s[pos++] != '-' || !digits(s, pos, 2, c.day)) {
    return std::nullopt;
  }
  // Rejects impossible dates such as 2023-02-29 but accepts 2024-02-29.
  if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > daysInMonth(c.year, c.month)) return std::nullopt;
  long long offsetMinutes = 0;  // date alone: UTC
  if (pos < s.size()) {
    if (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ') return std::nullopt;
    ++pos;
    if (!digits(s, pos, 2, c.hour) || pos >= s.size() || s[pos++] != ':' || !digits(s, pos, 2, c.minute)) {
      return std::nullopt;
    }
    // Seconds and the fraction that follows them are optional.
    if (pos < s.size() && s[pos] == ':') {
      ++pos;
      if (!digits(s, pos, 2, c.second)) return std::nullopt;
      if (pos < s.size() && s[pos] == '.') {
        ++pos;
        size_t start = pos;
        int ms = 0, scale = 100;
        // Only the first three fraction digits count, since scale reaches 0 after them; ".5" gives
        // 500 ms and ".1234" gives 123 ms.
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
          ms += (s[pos] - '0') * scale;
          scale /= 10;
          ++pos;
        }
        if (pos == start) return std::nullopt;
        c.millisecond = ms;
      }
    }
    // Hour 24 is accepted only as 24:00:00.000, the end of the day.
    if (c.hour > 24 || c.minute > 59 || c.second > 59 || (c.hour == 24 && (c.minute || c.second || c.millisecond))) {
      return std::nullopt;
    }
    // A time without a zone designator is read at the caller's local offset, while a bare date
    // stays UTC.
    offsetMinutes = localOffset.count();
    if (pos < s.size()) {
      if (s[pos] == 'Z' || s[pos] == 'z') {
        offsetMinutes = 0;
        ++pos;
      } else if (s[pos] == '+' || s[pos] == '-') {
        const int sign = s[pos] == '-' ? -1 : 1;
        ++pos;
        int oh = 0, om = 0;
        if (!digits(s, pos, 2, oh)) return std::nullopt;
        // The colon in the offset is optional, so "+0100" and "+01:00" both give 60 minutes.
        if (pos < s.size() && s[pos] == ':') ++pos;
        if (!digits(s, pos, 2, om) || oh > 23 || om > 59) return std::nullopt;
        offsetMinutes = sign * (oh * 60 + om);
      }
    }
    if (pos != s.size()) return std::nullopt;
  }
  // The offset is subtracted, so 10:00+01:00 becomes 09:00 UTC.
  const long long ms = daysFromCivil(c.year, c.month, c.day) * 86400000 + c.hour * 3600000LL + c.minute * 60000LL +
                       c.second * 1000LL + c.millisecond - offsetMinutes * 60000;
  return TimePoint(std::chrono::milliseconds(ms));
}

}  // namespace nimbora::core
