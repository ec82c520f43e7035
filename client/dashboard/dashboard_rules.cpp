/*
 * Turns ISO dates and "YYYY-MM" month keys into the dashboard's periods and labels, and keeps the
 * small arithmetic its summary needs. Dates are read by fixed character positions with field. Days
 * shift through core's day count and months through one running month index, so year ends need no
 * special case. twelveMonths and fourteenDays lay out zeroed buckets, oldest first, for the
 * summary to fill.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "client/core/clock.hpp"
#include "client/core/format.hpp"
#include "client/dashboard/dashboard.hpp"

namespace nimbora::dashboard {

namespace {

constexpr std::string_view kShortMonths[] = {"jan", "fev", "mar", "abr", "mai", "jun",
                                             "jul", "ago", "set", "out", "nov", "dez"};
constexpr std::string_view kLongMonths[] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                            "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};

// Reads len characters from at as a decimal number, stopping early at the end of text:
// field("2024-03-15", 5, 2) is 3, and a start past the end gives 0.
int field(std::string_view text, std::size_t at, std::size_t len) {
  int v = 0;
  for (std::size_t i = at; i < at + len && i < text.size(); ++i) v = v * 10 + (text[i] - '0');
  return v;
}

std::string two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

}  // namespace

std::string_view severityCode(Severity s) {
  switch (s) {
    case Severity::danger: return "danger";
    case Severity::warning: return "warning";
    case Severity::info: return "info";
  }
  return "info";
}

// Goes through the day count so months and years roll over: "2024-03-01" with -1 gives
// "2024-02-29".
std::string addDays(std::string_view iso, int days) {
  const long long d = core::daysFromCivil(field(iso, 0, 4), field(iso, 5, 2), field(iso, 8, 2)) + days;
  return core::utcDate(core::TimePoint(std::chrono::days(d)));
}

std::string monthKeyOf(std::string_view isoDate) { return std::string(isoDate.substr(0, 7)); }

std::string addMonths(std::string_view key, int months) {
  // Months are counted from year zero: "2024-01" with -1 is 2024*12 + 0 - 1 = 24287, which splits
  // into year 2023 and month 11 + 1 = 12, giving "2023-12".
  const int index = field(key, 0, 4) * 12 + field(key, 5, 2) - 1 + months;
  const int year = index / 12;
  const int month = index % 12 + 1;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d", year, month);
  return buf;
}

std::string monthLabel(std::string_view key, bool withYear) {
  const int month = field(key, 5, 2);
  std::string out(kShortMonths[std::clamp(month, 1, 12) - 1]);
  if (withYear) out += " " + two(field(key, 0, 4) % 100);
  return out;
}

std::vector<MonthTotal> twelveMonths(std::string_view today) {
  std::vector<MonthTotal> out;
  const std::string current = monthKeyOf(today);
  for (int i = 11; i >= 0; --i) {
    std::string key = addMonths(current, -i);
    // The oldest bar and every January carry the year: for May 2024 the labels run "jun 23",
    // "jul", ..., "jan 24", ..., "mai".
    const bool withYear = i == 11 || key.substr(5, 2) == "01";
    out.push_back({key, monthLabel(key, withYear), 0});
  }
  return out;
}

std::vector<DayTotal> fourteenDays(std::string_view today) {
  std::vector<DayTotal> out;
  for (int i = 13; i >= 0; --i) {
    std::string date = addDays(today, -i);
    out.push_back({date, date.substr(8, 2) + "/" + date.substr(5, 2), 0});
  }
  return out;
}

std::optional<double> monthChange(double current, double previous) {
  // With no previous revenue there is no percentage, and revenueNote then shows lifetime revenue
  // instead.
  if (previous == 0) return std::nullopt;
  // Rounded to one decimal: 150 against 120 gives 25, and 100 against 30 gives 233.3.
  return std::round((current - previous) / previous * 100 * 10) / 10;
}

std::string revenueNote(const Summary& s) {
  const auto change = monthChange(s.monthRevenue, s.previousMonthRevenue);
  if (!change) return "De sempre: " + core::formatMoney(s.lifetimeRevenue);
  // formatPercent keeps up to two decimals; the change already has at most one.
  return std::string(*change >= 0 ? "+" : "") + core::formatPercent(*change) + " face ao mês anterior";
}

// A zero sum is taken as 1, so no division by zero happens.
double shareOf(double value, double sum) { return value / (sum == 0 ? 1 : sum) * 100; }

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // Sorting works on the copy passed in. Even counts average the middle two: {9, 1, 5, 3} sorts to
  // 1, 3, 5, 9 and gives 4.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string plural(long long n, std::string_view singular, std::string_view pluralForm) {
  // Only exactly 1 takes the singular; 0 takes the plural form.
  return std::to_string(n) + " " + std::string(n == 1 ? singular : pluralForm);
}

std::string longMonthYear(std::string_view isoDate) {
  const int month = std::clamp(field(isoDate, 5, 2), 1, 12);
  return std::string(kLongMonths[month - 1]) + " de " + std::string(isoDate.substr(0, 4));
}

}  // namespace nimbora::dashboard
