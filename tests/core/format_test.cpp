/*
 * Tests the display formatters for Portuguese output in Angola. They cover money with short
 * currency symbols, plain amounts, quantities, percents, compact figures, dates shown in Angolan
 * time, and the fallback name for a blank customer. Digit groups are separated by ordinary spaces
 * and decimals by a comma. Halves round away from zero on the shortest decimal text, so 1.005
 * shows as 1,01. One test calls formatMoney from eight threads to check that concurrent calls give
 * the same text.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "client/core/format.hpp"

using namespace nimbora::core;

namespace {

// True if either of two multi-byte space sequences appears; the formatted text must use only the
// ASCII space.
bool hasNoBreakSpace(const std::string& s) {
  return s.find("\xC2\xA0") != std::string::npos || s.find("\xE2\x80\xAF") != std::string::npos;
}

}  // namespace

TEST(FormatMoney, NarrowSymbolTwoDecimalsAndOrdinarySpaces) {
  struct Case {
    double value;
    const char* currency;
    const char* text;
  };
  // -1234.565 becomes -1 234,57 Kz, so rounding goes away from zero on the negative side too.
  const Case cases[] = {
      {1200000.5, "AOA", "1 200 000,50 Kz"},
      {1200000.5, "USD", "1 200 000,50 $"},
      {1200000.5, "EUR", "1 200 000,50 €"},
      {0, "AOA", "0,00 Kz"},
      {-1234.565, "AOA", "-1 234,57 Kz"},
      // Halves go away from zero on the decimal the browser sees, not half-even.
      {0.125, "AOA", "0,13 Kz"},
      {1.005, "EUR", "1,01 €"},
      {999.995, "AOA", "1 000,00 Kz"},
      // Lower case is a currency code too; anything else is kwanza.
      {12, "usd", "12,00 $"},
      {12, "", "12,00 Kz"},
      {12, "KZ", "12,00 Kz"},
  };
  for (const auto& c : cases) {
    const std::string text = formatMoney(c.value, c.currency);
    EXPECT_EQ(text, c.text) << c.value << " " << c.currency;
    EXPECT_FALSE(hasNoBreakSpace(text));
  }
  // The currency defaults to kwanza when omitted.
  EXPECT_EQ(formatMoney(250), "250,00 Kz");
}

// Eight threads each format 2000 times, picking AOA, USD or EUR by thread index modulo 3. Each
// last result must match the single-threaded text.
TEST(FormatMoney, SameAnswersFromSeveralThreads) {
  std::vector<std::thread> threads;
  std::vector<std::string> results(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &results] {
      const char* currency = t % 3 == 0 ? "AOA" : t % 3 == 1 ? "USD" : "EUR";
      std::string last;
      for (int i = 0; i < 2000; ++i) last = formatMoney(1200000.5, currency);
      results[t] = last;
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(results[t], t % 3 == 0 ? "1 200 000,50 Kz" : t % 3 == 1 ? "1 200 000,50 $" : "1 200 000,50 €");
  }
}

// Amounts keep two decimals. Quantities drop trailing zeros and keep up to three decimals, so
// 2.1255 rounds to 2,126. Percents keep up to two decimals.
TEST(FormatNumbers, AmountQuantityPercent) {
  EXPECT_EQ(formatAmount(1234.5), "1 234,50");
  EXPECT_EQ(formatAmount(-0.125), "-0,13");
  EXPECT_EQ(formatAmount(1e6), "1 000 000,00");
  EXPECT_EQ(formatQuantity(3), "3");
  EXPECT_EQ(formatQuantity(2.1255), "2,126");
  EXPECT_EQ(formatQuantity(1234.5), "1 234,5");
  EXPECT_EQ(formatPercent(14), "14%");
  EXPECT_EQ(formatPercent(6.5), "6,5%");
  EXPECT_EQ(formatPercent(33.3333), "33,33%");
}

// Below a thousand, whole numbers are shown, so 999.5 becomes 1000 and -0.4 becomes 0 with no
// minus. Thousands round to a whole "mil", while millions and thousand-millions keep one decimal
// only when it is not zero.
TEST(FormatCompact, ThousandsMillionsAndThousandMillions) {
  const std::pair<double, const char*> cases[] = {
      {2500000, "2,5 M"},     {999, "999"},           {999.5, "1000"},   {-0.4, "0"},
      {1000, "1 mil"},        {1500, "2 mil"},        {-1500, "-2 mil"}, {999499, "999 mil"},
      {2000000, "2 M"},       {-2500000, "-2,5 M"},   {1.25e9, "1,3 mM"}, {12345678901, "12,3 mM"},
      {1234.5e9, "1 234,5 mM"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(formatCompact(value), text) << value;
}

// Times with Z or an offset are converted to Angolan time, one hour ahead of UTC in these cases.
// Impossible dates such as 30 February are returned as written.
TEST(FormatDate, DayMonthYearInAngola) {
  const std::pair<const char*, const char*> dates[] = {
      {"2026-03-05", "05/03/2026"},
      // 23:30 UTC is already the next day in Angola.
      {"2026-03-05T23:30:00Z", "06/03/2026"},
      {"2026-03-05T23:30:00.000+01:00", "05/03/2026"},
      {"2024-02-29", "29/02/2024"},
      // Not a date: shown as written.
      {"2026-02-30", "2026-02-30"},
      {"ontem", "ontem"},
      {"", ""},
  };
  for (const auto& [iso, text] : dates) EXPECT_EQ(formatDate(iso), text) << iso;

  // A time without an offset is read as Angolan wall time. An invalid hour returns the input
  // unchanged. Seconds are dropped rather than rounded, so 23:59:59.999Z shows 00:59.
  const std::pair<const char*, const char*> times[] = {
      {"2026-03-05T13:04:00Z", "05/03/2026 14:04"},
      {"2026-03-05T13:04:00+01:00", "05/03/2026 13:04"},
      {"2026-03-05T13:04", "05/03/2026 13:04"},  // wall time of Angola
      {"2026-12-31T23:59:59.999Z", "01/01/2027 00:59"},
      {"2026-03-05", "05/03/2026 01:00"},  // a date alone is UTC midnight
      {"2026-03-05T25:00:00Z", "2026-03-05T25:00:00Z"},
  };
  for (const auto& [iso, text] : times) EXPECT_EQ(formatDateTime(iso), text) << iso;
}

// Blank means empty or whitespace only, including the multi-byte space. Non-blank names come back
// untrimmed.
TEST(ConsumerName, BlankNamesAreTheFinalConsumer) {
  EXPECT_EQ(consumerName("Ana Kiala"), "Ana Kiala");
  EXPECT_EQ(consumerName(""), "Consumidor Final");
  EXPECT_EQ(consumerName(" \t\xC2\xA0"), "Consumidor Final");
  EXPECT_EQ(consumerName(" Ana "), " Ana ");
}
