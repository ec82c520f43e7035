// The daily run of due recurrences inside a whole App: when it wakes, and what one pass issues.
#include <gtest/gtest.h>

#include "client/app/recurring_scheduler.hpp"
#include "client/customers/customers.hpp"
#include "client/recurring/recurring.hpp"
#include "tests/documents/inputs.hpp"

using namespace nimbora;

namespace {

// Parses a full ISO stamp, used both for the cases' clocks and to set the world's clock.
core::TimePoint utc(const std::string& stamp) { return *core::parseIsoTimestamp(stamp); }

TEST(RecurringScheduler, WakesAtHalfPastSevenInAngola) {
  struct Case {
    const char* now;
    const char* next;
  };
  // Angola is UTC+1, so 06:30Z is 07:30 there; a run at exactly 06:30Z already waits for the next
  // day, and the year's end rolls into January.
  const Case cases[] = {
      {"2026-03-05T00:00:00Z", "2026-03-05T06:30:00.000Z"},
      {"2026-03-05T06:29:59Z", "2026-03-05T06:30:00.000Z"},
      {"2026-03-05T06:30:00Z", "2026-03-06T06:30:00.000Z"},
      {"2026-03-05T23:30:00Z", "2026-03-06T06:30:00.000Z"},  // 00:30 of the 6th in Angola
      {"2026-12-31T20:00:00Z", "2027-01-01T06:30:00.000Z"},
  };
  for (const auto& c : cases) {
    // The result is printed with milliseconds and a Z, as the expected strings are.
    EXPECT_EQ(core::isoTimestamp(app::RecurringScheduler::nextRunAfter(utc(c.now))), c.next) << c.now;
  }
}

// runDue returns how many recurrences one pass issued.
TEST(RecurringScheduler, APassRunsEachCompanysDueRecurrencesOnce) {
  test::World world{{.wholeApp = true}};
  auto& ctx = world.as();
  customers::Customer c;
  c.name = "Clínica Sagrada Esperança";
  c.nif = "5000000029";
  c.city = "Luanda";
  const auto customer = world.customers().create(ctx, c);
  // An issued FT, the template the recurrence copies.
  auto in = test::input(documents::DocumentType::FT, "2026-03-05", 1000, customer.id);
  const auto ft = world.docs().save(ctx, in, true);

  auto& recurring = world.services().get<recurring::RecurringService>();
  recurring::RecurrenceSettings s;
  s.name = "Avença";
  // The world's day is 2026-03-05, so this is due only tomorrow.
  s.nextDate = "2026-03-06";
  const auto r = recurring.create(ctx, ft.id, s);

  EXPECT_EQ(app::RecurringScheduler::runDue(world.app()), 0);  // due tomorrow
  world.clock().set(utc("2026-03-06T06:30:00Z"));
  EXPECT_EQ(app::RecurringScheduler::runDue(world.app()), 1);
  // The pass just moved nextDate a month on, so a second pass the same morning finds nothing due.
  EXPECT_EQ(app::RecurringScheduler::runDue(world.app()), 0);
  const auto after = recurring.get(ctx, r.id);
  EXPECT_EQ(after.generated, 1);
  // One month from the 6th, keeping the schedule's day.
  EXPECT_EQ(after.settings.nextDate, "2026-04-06");
  EXPECT_EQ(world.docs().get(ctx, *after.lastDocumentId).issueDate, "2026-03-06");
}

}  // namespace
