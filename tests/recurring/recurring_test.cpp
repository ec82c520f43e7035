// Recurring invoices: the schedule arithmetic, the checks, and runs on a real store that issue
// each period once, whatever runs at the same moment or fails half-way.
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "client/core/app_error.hpp"
#include "client/recurring/local_recurring_service.hpp"
#include "client/recurring/recurring.hpp"
#include "client/recurring/recurring_store.hpp"
#include "tests/documents/inputs.hpp"

using namespace nimbora;
using namespace nimbora::recurring;
using documents::DocumentType;

namespace {

using namespace std::chrono_literals;

// Ten in the morning UTC is eleven in Angola, so the day is the same in both zones.
core::TimePoint at(const std::string& day) { return *core::parseIsoTimestamp(day + "T10:00:00Z"); }

// nextAfter takes the date run, the months between runs, the schedule's day and today; passing the
// same date as today makes each call one step.
TEST(RecurringSchedule, RunsOnTheDayKeepTheScheduleDayThroughShortMonths) {
  struct Case {
    const char* first;
    int every;
    std::vector<const char*> next;  // what each run on its day moves the next date to
  };
  // The schedule's day comes back after a short month: 2026-11-30 every 3 gives 28 February, then
  // 30 May; 2028-02-29 yearly clamps to the 28th until 2032 is a leap year again.
  const Case cases[] = {
      {"2027-01-31", 1, {"2027-02-28", "2027-03-31", "2027-04-30", "2027-05-31"}},
      {"2028-01-31", 1, {"2028-02-29", "2028-03-31"}},
      {"2026-11-30", 3, {"2027-02-28", "2027-05-30", "2027-08-30"}},
      {"2026-08-31", 6, {"2027-02-28", "2027-08-31"}},
      {"2028-02-29", 12, {"2029-02-28", "2030-02-28", "2031-02-28", "2032-02-29"}},
      {"2026-12-15", 2, {"2027-02-15", "2027-04-15"}},
  };
  for (const auto& c : cases) {
    std::string next = c.first;
    for (const char* want : c.next) {
      // The schedule's day stays that of the first date, not of the last clamped result, which is
      // why 31 March follows 28 February.
      next = nextAfter(next, c.every, dayOfMonth(c.first), next);
      EXPECT_EQ(next, want) << c.first << " every " << c.every;
    }
  }
  // The Part's own rule for one step: the same day, or the month's last.
  EXPECT_EQ(addMonths("2026-01-31", 1), "2026-02-28");
  // addMonths alone has no schedule day: it clamps one step, here to the leap day.
  EXPECT_EQ(addMonths("2028-01-31", 1), "2028-02-29");
  EXPECT_EQ(addMonths("2028-02-29", 12), "2029-02-28");
  // Two months from 31 December crosses the year and clamps to 28 February 2027.
  EXPECT_EQ(addMonths("2026-12-31", 2), "2027-02-28");
}

TEST(RecurringSchedule, LateRunsJumpPastTodayAndFirstIssueFollowsTheSource) {
  // Three months late: one step after another until after today, on the schedule's day.
  EXPECT_EQ(nextAfter("2026-03-31", 1, 31, "2026-06-20"), "2026-06-30");
  // Today itself is not after today, so 30 June moves on to 31 July.
  EXPECT_EQ(nextAfter("2026-03-31", 1, 31, "2026-06-30"), "2026-07-31");
  EXPECT_EQ(nextAfter("2026-01-10", 12, 10, "2026-06-20"), "2027-01-10");
  struct Case {
    const char* source;
    const char* today;
    const char* first;
  };
  // Traced: 31 January plus a month is 28 February, past on 20 March, so another month from the
  // clamped day gives 28 March, not 31; on 29 March that too is past, giving 28 April.
  const Case cases[] = {
      {"2026-01-31", "2026-03-20", "2026-03-28"},  // 28 February is past
      {"2026-01-31", "2026-03-29", "2026-04-28"},
      {"2026-03-05", "2026-03-05", "2026-04-05"},
      {"2025-12-10", "2026-01-02", "2026-01-10"},
      {"", "2026-03-05", "2026-03-05"},  // no source date: today
  };
  for (const auto& c : cases) EXPECT_EQ(firstIssueDate(c.source, c.today), c.first) << c.source << " " << c.today;
  // Three months has its own label; other counts use the generic one.
  EXPECT_EQ(frequencyLabel(3), "Todos os trimestres");
  EXPECT_EQ(frequencyLabel(4), "De 4 em 4 meses");
}

// Declaration order matters: world and ctx exist before the lambda, and service is bound only
// after owned is built.
struct RecurringServiceTest : ::testing::Test {
  test::World world{test::documentsAlone()};
  core::Context& ctx = world.as();
  // The recurrence tables are migrated before the service is built and registered in the world,
  // and the shared pointer keeps it alive for the test.
  std::shared_ptr<LocalRecurringService> owned = [this] {
    world.store().migrate(recurringSchema());
    auto s = std::make_shared<LocalRecurringService>(world.store());
    world.add<RecurringService>(s);
    return s;
  }();
  RecurringService& service = *owned;

  // Saving with true issues the document; false, as below, leaves a draft.
  documents::Document issued(DocumentType type = DocumentType::FT, const std::string& date = "2026-03-05") {
    auto in = test::input(type, date, 1000);
    in.dueDate = "2026-04-04";
    return world.docs().save(ctx, in, true);
  }
  // The padded name checks trimming; dueDays 15 sets each run's due date 15 days after its issue.
  RecurrenceSettings settings(const std::string& next = "2026-03-05") {
    RecurrenceSettings s;
    s.name = "  Avença mensal  ";
    s.nextDate = next;
    s.dueDays = 15;
    return s;
  }
  // Counts every row in documents straight from the store, to see whether a run created one.
  long long documentCount() {
    long long n = 0;
    world.store().read([&](store::Db& db) { db << "SELECT count(*) FROM documents", soci::into(n); });
    return n;
  }
  template <class F>
  std::string refusal(F&& f) {
    try {
      f();
    } catch (const core::AppError& e) {
      return e.message();
    }
    return "(nenhuma)";
  }
};

TEST_F(RecurringServiceTest, BadInputIsRefusedWithItsTextAndNothingStored) {
  const auto ft = issued();
  auto draftIn = test::input(DocumentType::FT, "2026-03-05");
  const auto draft = world.docs().save(ctx, draftIn, false);
  const auto nd = world.docs().save(ctx, [&] {
    auto in = test::input(DocumentType::ND, "2026-03-05");
    in.relatedTo = ft.id;
    return in;
  }(), true);
  const auto pp = issued(DocumentType::PP);

  auto with = [&](auto change) {
    auto s = settings();
    change(s);
    return s;
  };
  struct Case {
    std::string source;
    RecurrenceSettings s;
    const char* message;
  };
  // Each case breaks one field of otherwise valid settings, or picks a source that is an ND, a PP
  // or a draft; 5 months is not among the offered frequencies.
  const Case cases[] = {
      {ft.id, with([](auto& s) { s.name = "   "; }), "Dê um nome à recorrência (por exemplo «Avença mensal»)."},
      {ft.id, with([](auto& s) { s.nextDate = "2026-03-04"; }), "A primeira emissão não pode ser no passado."},
      {ft.id, with([](auto& s) { s.endDate = "2026-03-04"; }), "A data de fim tem de ser depois da próxima emissão."},
      {nd.id, settings(), "Só faturas (FT) e faturas-recibo (FR) podem ser recorrentes."},
      {pp.id, settings(), "Só faturas (FT) e faturas-recibo (FR) podem ser recorrentes."},
      {draft.id, settings(), "Emita a fatura antes de a tornar recorrente."},
      {ft.id, with([](auto& s) { s.everyMonths = 5; }), "Escolha uma frequência da lista."},
      {ft.id, with([](auto& s) { s.sendEmail = true; s.emailTo = "a@b"; }), "Indique um email válido do cliente."},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal([&] { service.create(ctx, c.source, c.s); }), c.message);
  // None of the refused creations left a recurrence behind.
  EXPECT_TRUE(service.list(ctx).empty());
  // Today in Angola already: 23:30 UTC on the 4th is the 5th there.
  world.clock().set(*core::parseIsoTimestamp("2026-03-04T23:30:00Z"));
  // The stored name comes back trimmed.
  EXPECT_EQ(service.create(ctx, ft.id, settings("2026-03-05")).settings.name, "Avença mensal");
}

TEST_F(RecurringServiceTest, ARunIssuesTodayWithTheTemplateAndMovesTheSchedule) {
  const auto ft = issued();
  auto s = settings("2026-03-31");
  s.sendEmail = true;
  s.emailTo = " Conta@Cliente.AO ";
  const auto r = service.create(ctx, ft.id, s);
  // The email is trimmed and lowercased on creation.
  EXPECT_EQ(r.settings.emailTo, "conta@cliente.ao");
  // The template's lines are renumbered from "1".
  EXPECT_EQ(r.lines.front().id, "1");

  // Three months late: one document, dated today, and the next date past today on the 31st.
  world.clock().set(at("2026-06-20"));
  // runNow returns the new document's id.
  const auto doc = world.docs().get(ctx, service.runNow(ctx, r.id));
  EXPECT_EQ(doc.status, documents::DocumentStatus::pending);
  EXPECT_EQ(doc.issueDate, "2026-06-20");
  // Due date is issue date plus dueDays: 20 June plus 15 is 5 July.
  EXPECT_EQ(doc.dueDate, "2026-07-05");
  EXPECT_EQ(doc.total, ft.total);
  EXPECT_EQ(doc.customerId, ft.customerId);
  const auto after = service.get(ctx, r.id);
  // With schedule day 31, the first date after 20 June is 30 June.
  EXPECT_EQ(after.settings.nextDate, "2026-06-30");
  EXPECT_EQ(after.generated, 1);
  EXPECT_EQ(after.lastDocumentId, doc.id);
  EXPECT_TRUE(after.settings.active);

  // Deleting it leaves what it issued.
  service.remove(ctx, r.id);
  EXPECT_EQ(world.docs().get(ctx, doc.id).id, doc.id);
  // The run after removal is refused with the not-found text.
  EXPECT_EQ(refusal([&] { service.runNow(ctx, r.id); }), "Recorrência não encontrada.");
}

// A run with autoIssue off leaves a draft; the next date, 15 July, is past the end date, so the
// recurrence switches off.
TEST_F(RecurringServiceTest, EndDatesStopTheScheduleAndDraftsStillCount) {
  const auto ft = issued();
  auto s = settings("2026-06-15");
  s.endDate = "2026-06-30";
  s.autoIssue = false;
  const auto r = service.create(ctx, ft.id, s);
  world.clock().set(at("2026-06-15"));
  const auto doc = world.docs().get(ctx, service.runNow(ctx, r.id));
  EXPECT_EQ(doc.status, documents::DocumentStatus::draft);
  const auto after = service.get(ctx, r.id);
  EXPECT_EQ(after.settings.nextDate, "2026-07-15");
  EXPECT_FALSE(after.settings.active);
  // The draft still counts as generated.
  EXPECT_EQ(after.generated, 1);
}

// The third argument names the period being issued; with a barrier, both threads call at the same
// moment.
TEST_F(RecurringServiceTest, TwoRunsOfOnePeriodAtOnceMakeOneDocument) {
  const auto r = service.create(ctx, issued().id, settings());
  const long long before = documentCount();
  // Two requests from the same screen ("Emitir agora" twice): both name the period shown.
  std::barrier start(2);
  std::string ids[2];
  // Each thread's context made beforehand: the world's list of contexts is not for two threads.
  std::vector<core::Context*> contexts{&world.as(), &world.as()};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      auto& mine = *contexts[t];
      start.arrive_and_wait();
      ids[t] = service.runNow(mine, r.id, r.settings.nextDate);
    });
  }
  for (auto& t : threads) t.join();
  // Both calls return one and the same document, and only one row is added.
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(documentCount(), before + 1);
  const auto after = service.get(ctx, r.id);
  EXPECT_EQ(after.generated, 1);
  EXPECT_EQ(after.settings.nextDate, "2026-04-05");
  // A later run is of the next period: a new document.
  EXPECT_NE(service.runNow(ctx, r.id), ids[0]);
  EXPECT_EQ(documentCount(), before + 2);
}

// The trigger aborts any UPDATE of recurring_invoices, so the run fails after the document is
// stored.
TEST_F(RecurringServiceTest, AFailureAfterIssuingLeavesThePeriodIssuedOnce) {
  const auto r = service.create(ctx, issued().id, settings());
  const long long before = documentCount();
  // The store refuses the recurrence's update, after the document and its run row committed.
  world.sql([](store::Db& db) {
    db << "CREATE TRIGGER fail_run BEFORE UPDATE ON recurring_invoices BEGIN SELECT RAISE(ABORT, 'disco cheio'); END";
  });
  EXPECT_ANY_THROW(service.runNow(ctx, r.id));
  EXPECT_EQ(documentCount(), before + 1);
  // The document exists but the recurrence still shows nothing generated.
  EXPECT_EQ(service.get(ctx, r.id).generated, 0);

  world.sql([](store::Db& db) { db << "DROP TRIGGER fail_run"; });
  // Once updates work again, the rerun of the same period finds the document already made: the
  // count stays at one more, and lastDocumentId and generated catch up.
  const auto id = service.runNow(ctx, r.id);
  EXPECT_EQ(documentCount(), before + 1);
  const auto after = service.get(ctx, r.id);
  EXPECT_EQ(after.lastDocumentId, id);
  EXPECT_EQ(after.generated, 1);
  EXPECT_EQ(after.settings.nextDate, "2026-04-05");
}

// Four recurrences: due today, due later, paused through update, and one whose customer id no
// longer matches a customer.
TEST_F(RecurringServiceTest, DueRunsIssueWhatIsDueAndKeepFailuresUntilSwitchedBackOn) {
  const auto ft = issued();
  const auto due = service.create(ctx, ft.id, settings("2026-03-05"));
  const auto later = service.create(ctx, ft.id, settings("2026-03-20"));
  auto pausedSettings = settings("2026-03-05");
  const auto paused = service.create(ctx, ft.id, pausedSettings);
  pausedSettings.active = false;
  service.update(ctx, paused.id, pausedSettings);
  const auto broken = service.create(ctx, ft.id, settings("2026-03-05"));
  world.sql([&](store::Db& db) {
    db << "UPDATE recurring_invoices SET customer_id = 'c-nenhum' WHERE id = :id", soci::use(broken.id);
  });

  // Only the first is issued; the broken one fails without stopping the pass and keeps its error
  // text.
  EXPECT_EQ(service.runDue(ctx), 1);
  EXPECT_EQ(service.get(ctx, due.id).generated, 1);
  EXPECT_EQ(service.get(ctx, later.id).generated, 0);
  EXPECT_EQ(service.get(ctx, paused.id).generated, 0);
  const auto failed = service.get(ctx, broken.id);
  EXPECT_EQ(failed.generated, 0);
  ASSERT_TRUE(failed.lastError);
  EXPECT_FALSE(failed.lastError->empty());
  // Nothing is due twice on the same day.
  EXPECT_EQ(service.runDue(ctx), 0);

  // An edit that leaves it on keeps the error; off and on again clears it.
  auto s = failed.settings;
  s.name = "Outro nome";
  // An edit that leaves it active keeps lastError; switching it off and on again clears it.
  EXPECT_TRUE(service.update(ctx, broken.id, s).lastError);
  s.active = false;
  service.update(ctx, broken.id, s);
  s.active = true;
  EXPECT_FALSE(service.update(ctx, broken.id, s).lastError);
}

}  // namespace
