/*
 * Formats numbers, money and dates for display through ICU: numbers with the pt-AO locale and
 * half-up rounding, dates with pt-PT patterns. Each ICU result passes through tidy before it is
 * returned, and a number formatting error falls back to jsNumberText. Formatters are built once
 * per thread and kept in thread_local objects; money formatters are cached per currency code up to
 * a fixed limit.
 */
#include "client/core/format.hpp"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "client/core/clock.hpp"
#include "client/core/jsnumber.hpp"
#include "client/core/text.hpp"

namespace nimbora::core {

namespace {

namespace num = icu::number;

const icu::Locale& angola() {
  // Built on the first call and afterwards only read.
  static const icu::Locale locale("pt", "AO");
  return locale;
}

// Browsers round halves away from zero (ICU's HALFUP), not ICU's default half-even.
num::LocalizedNumberFormatter decimals(int minFraction, int maxFraction) {
  return num::NumberFormatter::withLocale(angola())
      .precision(num::Precision::minMaxFraction(minFraction, maxFraction))
      .roundingMode(UNUM_ROUND_HALFUP);
}

// Replaces every no-break space (U+00A0, U+202F) by a space, collapses runs of spaces and trims.
std::string tidy(const icu::UnicodeString& text) {
  std::string utf8;
  text.toUTF8String(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    char c = utf8[i];
    // These byte sequences are the UTF-8 forms of the two no-break spaces; the index skips their
    // extra bytes.
    if (c == '\xC2' && i + 1 < utf8.size() && utf8[i + 1] == '\xA0') {
      c = ' ';
      i += 1;
    } else if (c == '\xE2' && i + 2 < utf8.size() && utf8[i + 1] == '\x80' && utf8[i + 2] == '\xAF') {
      c = ' ';
      i += 2;
    }
    // A space is dropped at the start or right after another space, so leading spaces vanish and
    // runs shrink to one; the loop below removes the one left at the end.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string format(const num::LocalizedNumberFormatter& f, double value) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text = f.formatDouble(value, status).toString(status);
  // On an ICU error the plain JavaScript number text comes back, without locale grouping or
  // rounding.
  if (U_FAILURE(status)) return core::jsNumberText(value);
  return tidy(text);
}

struct MoneyFormatter {
  std::array<char, 4> currency;
  num::LocalizedNumberFormatter formatter;
};

num::LocalizedNumberFormatter makeMoneyFormatter(const std::array<char, 4>& currency) {
  UErrorCode status = U_ZERO_ERROR;
  // The code is null-terminated invariant text, so a length of -1 lets ICU find its end.
  icu::UnicodeString code(currency.data(), -1, US_INV);
  icu::CurrencyUnit unit(code.getTerminatedBuffer(), status);
  return num::NumberFormatter::withLocale(angola())
      .unit(unit)
      .unitWidth(UNUM_UNIT_WIDTH_NARROW)
      .precision(num::Precision::fixedFraction(2))
      .roundingMode(UNUM_ROUND_HALFUP);
}

// The three currencies of the product, and a few more, stay cached; beyond that a formatter is
// built per call rather than letting odd codes grow the cache.
constexpr size_t kMaxCachedCurrencies = 8;

std::string formatCurrency(const std::array<char, 4>& currency, double value) {
  thread_local std::vector<MoneyFormatter> cache;
  for (const auto& m : cache) {
    if (m.currency == currency) return format(m.formatter, value);
  }
  // At the limit a formatter is built, used once and discarded, so the cache never holds more than
  // kMaxCachedCurrencies entries per thread.
  if (cache.size() >= kMaxCachedCurrencies) return format(makeMoneyFormatter(currency), value);
  cache.push_back({currency, makeMoneyFormatter(currency)});
  return format(cache.back().formatter, value);
}

std::array<char, 4> currencyCode(std::string_view currency) {
  // Example: "usd" becomes "USD"; "US1" and "EURO" fall back to this AOA default.
  std::array<char, 4> code{'A', 'O', 'A', '\0'};
  if (currency.size() != 3) return code;
  // Zero-initialised, so the fourth byte stays the terminator that formatMoney relies on when it
  // reads the code as text.
  std::array<char, 4> out{};
  for (size_t i = 0; i < 3; ++i) {
    char c = currency[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return code;
    out[i] = c;
  }
  return out;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// pt-PT date patterns with the wall time of Angola written as if it were UTC.
class DateFormats {
 public:
  DateFormats() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale portugal("pt", "PT");
    std::unique_ptr<icu::DateTimePatternGenerator> gen(icu::DateTimePatternGenerator::createInstance(portugal, status));
    // If the generator cannot be created or a pattern lookup fails, the fixed patterns below are
    // used instead.
    icu::UnicodeString datePattern = U_SUCCESS(status) ? gen->getBestPattern("ddMMyyyy", status) : "dd/MM/yyyy";
    icu::UnicodeString dateTimePattern = U_SUCCESS(status) ? gen->getBestPattern("ddMMyyyyHHmm", status) : "dd/MM/yyyy HH:mm";
    if (U_FAILURE(status)) {
      datePattern = "dd/MM/yyyy";
      dateTimePattern = "dd/MM/yyyy HH:mm";
      status = U_ZERO_ERROR;
    }
    date_ = std::make_unique<icu::SimpleDateFormat>(datePattern, portugal, status);
    dateTime_ = std::make_unique<icu::SimpleDateFormat>(dateTimePattern, portugal, status);
    // With GMT, the formatters print the shifted instant exactly as given, so the Angola offset
    // added in format shows up as wall time.
    date_->setTimeZone(*icu::TimeZone::getGMT());
    dateTime_->setTimeZone(*icu::TimeZone::getGMT());
  }

  std::string format(TimePoint instant, bool withTime) const {
    // Angola has no daylight saving: its wall time is UTC + 1 h all year.
    const double wall = static_cast<double>(epochMs(instant + kAngolaOffset));
    icu::UnicodeString text;
    (withTime ? dateTime_ : date_)->format(wall, text);
    return tidy(text);
  }

 private:
  std::unique_ptr<icu::SimpleDateFormat> date_;
  std::unique_ptr<icu::SimpleDateFormat> dateTime_;
};

const DateFormats& dateFormats() {
  // One set per thread, built on its first call there.
  thread_local const DateFormats formats;
  return formats;
}

}  // namespace

std::string formatMoney(double value, std::string_view currency) {
  const auto code = currencyCode(currency);
  std::string text = formatCurrency(code, value);
  // Other currencies keep ICU's narrow symbol and layout.
  if (std::string_view(code.data()) != "AOA") return text;
  // Kwanza: whatever symbol the locale data gives, the amount is followed by "Kz".
  for (size_t at = text.find("AOA"); at != std::string::npos; at = text.find("AOA")) text.replace(at, 3, "Kz");
  if (startsWith(text, "Kz")) {
    std::string rest = text.substr(2);
    while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    text = rest + " Kz";
  }
  return text;
}

std::string formatAmount(double value) {
  thread_local const auto f = decimals(2, 2);
  return format(f, value);
}

std::string formatQuantity(double value) {
  thread_local const auto f = decimals(0, 3);
  return format(f, value);
}

std::string formatPercent(double value) {
  thread_local const auto f = decimals(0, 2);
  return format(f, value) + "%";
}

std::string formatDate(std::string_view iso) {
  auto t = parseIsoTimestamp(iso);
  if (!t) return std::string(iso);
  return dateFormats().format(*t, false);
}

std::string formatDateTime(std::string_view iso) {
  auto t = parseIsoTimestamp(iso);
  if (!t) return std::string(iso);
  std::string text = dateFormats().format(*t, true);
  // Where the pattern joins date and time with ", ", that becomes a space; then the first other
  // comma is removed.
  if (auto at = text.find(", "); at != std::string::npos) text.replace(at, 2, " ");
  if (auto at = text.find(','); at != std::string::npos) text.erase(at, 1);
  return text;
}

std::string formatCompact(double value) {
  thread_local const auto oneDecimal = decimals(0, 1);
  thread_local const auto whole = decimals(0, 0);
  const double a = std::fabs(value);
  // Example: 2 500 000 gives "2,5 M" and 15 400 gives "15 mil"; sizes under 1000 are rounded by
  // jsRound and printed without locale, so 999.6 gives "1000".
  if (a >= 1e9) return format(oneDecimal, value / 1e9) + " mM";
  if (a >= 1e6) return format(oneDecimal, value / 1e6) + " M";
  if (a >= 1e3) return format(whole, value / 1e3) + " mil";
  return core::jsNumberText(jsRound(value));
}

std::string consumerName(std::string_view name) {
  return isBlank(name) ? "Consumidor Final" : std::string(name);
}

}  // namespace nimbora::core
