// The dashboard's figures on a small company whose every value is worked out by hand.
#include <gtest/gtest.h>

#include "client/dashboard/dashboard.hpp"
#include "tests/dashboard/fixture.hpp"

namespace nimbora::test::dash {
namespace {

using dashboard::Summary;

// Today is 2026-03-05 in Angola. Amounts in the comments are kwanza.
class SummaryTest : public ::testing::Test {
 protected:
  // world is declared first because co and service are built from it, and members initialize in
  // declaration order.
  World world;
  Company co{world};
  dashboard::LocalDashboardService service{world.store()};

  void SetUp() override {
    // March: FT 1000 + FR 500 + FR 10 USD at 900 (9000) + FR 200 to the final consumer, less an NC of 100.
    co.add({.id = "ft1", .date = "2026-03-02", .lines = {line("Cimento", 10, 100)}, .due = "2026-03-04"});
    // Stamp duty on the FR: its stored tax (75) is more than its VAT (70).
    auto sand = line("Areia", 5, 100);
    sand.extraTaxes = std::vector<documents::ExtraTax>{{.type = documents::ExtraTaxType::IS, .rate = 1.0}};
    // Net 500, VAT 70 and stamp duty 5 give a total of 575, paid in cash.
    co.add({.id = "fr1", .type = DocumentType::FR, .date = "2026-03-03", .lines = {sand}, .status = DocumentStatus::paid,
            .customerId = "c-2", .customerName = "Cliente Dois", .nif = "500000002", .paid = -1, .method = "Numerário"});
    // 10 USD at 900: net 9000 Kz, VAT 1260, total 10260.
    co.add({.id = "fr2", .type = DocumentType::FR, .date = "2026-03-04", .lines = {line("Cimento", 1, 10)},
            .status = DocumentStatus::paid, .currency = "USD", .rate = 900, .paid = -1, .method = "Multicaixa"});
    // 2 × 125 less 20 % is net 200, VAT 28, total 228; it has no method, so it appears as Outro.
    co.add({.id = "fr3", .type = DocumentType::FR, .date = "2026-03-05", .lines = {line("Serviço", 2, 125, 20)},
            .status = DocumentStatus::paid, .customerId = "c-cf", .customerName = "", .nif = std::nullopt, .paid = -1});
    // Counted negative: −100 net and −14 VAT.
    co.add({.id = "nc1", .type = DocumentType::NC, .date = "2026-03-04", .lines = {line("Cimento", 1, 100)},
            .status = DocumentStatus::paid, .paid = -1, .relatedTo = "ft1"});
    // An advance invoice and the credit note that corrects it: neither is a sale.
    co.add({.id = "fa1", .type = DocumentType::FA, .date = "2026-02-10", .lines = {line("Adiantamento", 1, 2000)},
            .status = DocumentStatus::paid, .paid = -1});
    // Neither fa1 nor nc2 shows in February's 2000 or March's 10600.
    co.add({.id = "nc2", .type = DocumentType::NC, .date = "2026-03-04", .lines = {line("Adiantamento", 1, 300)},
            .status = DocumentStatus::paid, .paid = -1, .relatedTo = "fa1"});
    // Void and draft: nowhere.
    co.add({.id = "ft-void", .date = "2026-03-01", .lines = {line("Cimento", 50, 100)}, .status = DocumentStatus::void_});
    // Their 5000 and 7000 appear in no figure.
    co.add({.id = "ft-draft", .date = "2026-03-01", .lines = {line("Cimento", 70, 100)}, .status = DocumentStatus::draft});
    // February: 2000, partly paid, due later.
    co.add({.id = "ft4", .date = "2026-02-15", .lines = {line("Blocos", 20, 100)}, .customerId = "c-2",
            .customerName = "Cliente Dois", .nif = "500000002", .paid = 1000, .due = "2026-03-15"});
    // Thirteen months back (lifetime only) and the first of the twelve months.
    co.add({.id = "ft-old", .date = "2025-03-10", .lines = {line("Cimento", 4, 100)}, .status = DocumentStatus::paid, .paid = -1});
    // The first of the twelve monthly bars, 600, and c-3's 600 in the ranking.
    co.add({.id = "ft-apr", .date = "2025-04-01", .lines = {line("Cimento", 6, 100)}, .status = DocumentStatus::paid,
            .customerId = "c-3", .customerName = "Cliente Três", .nif = "500000003", .paid = -1});
    // Created at 10:30, later than the 09:00 of the other documents dated today, so it heads the
    // recent lists.
    co.add({.id = "rg1", .type = DocumentType::RG, .date = "2026-03-05", .lines = {}, .status = DocumentStatus::paid,
            .createdAt = "2026-03-05T10:30:00.000Z"});
  }
};

TEST_F(SummaryTest, MonthFiguresCountCreditNotesNegativeLeaveOutVoidAndConvertDollars) {
  const Summary s = service.summary(world.admin());
  EXPECT_DOUBLE_EQ(s.monthRevenue, 10600);  // 1000 + 500 + 9000 + 200 − 100
  // February holds ft4's 2000 only; fa1's 2000 of 10 February is left out.
  EXPECT_DOUBLE_EQ(s.previousMonthRevenue, 2000);
  EXPECT_DOUBLE_EQ(s.lifetimeRevenue, 13600);  // + 2000 + 400 + 600
  // ft1 and the three FRs; the credit notes, the advance, the void, the draft and the receipt are
  // not counted.
  EXPECT_EQ(s.invoicesThisMonth, 4);
  EXPECT_EQ(s.frThisMonth, 3);
  // The average of the FR totals in kwanza, VAT included.
  EXPECT_NEAR(s.averageTicket, (575 + 10260 + 228) / 3.0, 1e-9);
  EXPECT_NEAR(s.vatDue, 140 + 70 + 1260 + 28 - 14, 1e-9);  // VAT only, not the stamp duty
  // ft1 unpaid in full, plus ft4's 2280 less the 1000 paid.
  EXPECT_DOUBLE_EQ(s.receivable, 1140 + 1280);
  EXPECT_EQ(s.receivableCount, 2);
  // Only ft1 is past due; ft4 falls due on 15 March.
  EXPECT_DOUBLE_EQ(s.overdue, 1140);
  EXPECT_EQ(s.overdueCount, 1);
  EXPECT_TRUE(s.hasIssuedInvoice);
}

TEST_F(SummaryTest, ChartsAndRankings) {
  const Summary s = service.summary(world.admin());

  // Fourteen days ending today: 2026-02-20 to 2026-03-05.
  ASSERT_EQ(s.daily.size(), 14u);
  EXPECT_EQ(s.daily.front().date, "2026-02-20");
  EXPECT_EQ(s.daily.back().label, "05/03");
  EXPECT_EQ(s.daily[11].total, 575);
  EXPECT_EQ(s.daily[12].total, 10260);
  EXPECT_EQ(s.daily[13].total, 228);
  // 2 March is 0 although ft1 was issued that day, and the 10260 on 4 March is fr2 alone, without
  // nc1.
  EXPECT_EQ(s.daily[10].total, 0);

  ASSERT_EQ(s.methods.size(), 3u);
  EXPECT_EQ(s.methods[0].method, "Multicaixa");
  EXPECT_EQ(s.methods[1].method, "Numerário");
  EXPECT_EQ(s.methods[2].method, "Outro");
  // 11063 is the three FR totals: 575 + 10260 + 228.
  EXPECT_NEAR(s.methods[0].share, 10260 / 11063.0 * 100, 1e-9);

  ASSERT_EQ(s.topProducts.size(), 3u);
  EXPECT_EQ(s.topProducts[0].name, "Cimento");
  // ft1's 10 plus fr2's 1; the total is 1000 + 9000 in kwanza.
  EXPECT_DOUBLE_EQ(s.topProducts[0].quantity, 11);
  EXPECT_DOUBLE_EQ(s.topProducts[0].total, 10000);
  EXPECT_EQ(s.topProducts[2].name, "Serviço");
  EXPECT_DOUBLE_EQ(s.topProducts[2].total, 200);  // 2 × 125 less 20 %

  ASSERT_EQ(s.sales.size(), 12u);
  // April 2025 to March 2026; ft-old of March 2025 falls outside.
  EXPECT_EQ(s.sales.front().key, "2025-04");
  EXPECT_EQ(s.sales.front().label, "abr 25");
  EXPECT_EQ(s.sales.front().total, 600);
  // January carries the year; the other months after the first bar do not.
  EXPECT_EQ(s.sales[9].label, "jan 26");
  EXPECT_EQ(s.sales[10].total, 2000);
  EXPECT_EQ(s.sales[11].label, "mar");
  EXPECT_EQ(s.sales[11].total, 10600);

  // With a tax number only: 9900 (9000 + 1000 − 100), 2500 and 600 of 13 000.
  ASSERT_EQ(s.topCustomers.size(), 3u);
  EXPECT_EQ(s.topCustomers[0].id, "c-1");
  EXPECT_EQ(s.topCustomers[0].name, "Cliente Um");
  EXPECT_DOUBLE_EQ(s.topCustomers[0].total, 9900);
  EXPECT_DOUBLE_EQ(s.topCustomers[1].total, 2500);
  // ft-old's 400 for c-1 is outside the twelve months, and fr3 has no tax number.
  EXPECT_NEAR(s.topCustomers[2].share, 600 / 13000.0 * 100, 1e-9);

  std::vector<std::string> recent;
  for (const auto& d : s.recentTransactions) recent.push_back(d.id);
  // Only the FRs and the receipt appear, newest first; ft1 and nc1 do not.
  EXPECT_EQ(recent, (std::vector<std::string>{"rg1", "fr3", "fr2", "fr1"}));
  // Eight of the twelve non-draft documents.
  ASSERT_EQ(s.latest.size(), 8u);
  EXPECT_EQ(s.latest.front().id, "rg1");
  for (const auto& d : s.latest) EXPECT_NE(d.status, DocumentStatus::draft);
  // Read as the hub reads them: an unpaid invoice past its due date is overdue.
  for (const auto& d : s.latest) {
    // ft1 is stored as pending; its due date of 4 March is past.
    if (d.id == "ft1") { EXPECT_EQ(d.status, DocumentStatus::overdue); }
  }
}

TEST(SummaryMonths, MonthsFollowAngolasDateNotUtc) {
  // 23:30 UTC on 31 March is already 1 April in Angola.
  World world{{.now = *core::parseIsoTimestamp("2026-03-31T23:30:00Z")}};
  Company co{world};
  // Issued on 1 April, today's month in Angola, while UTC still reads March.
  co.add({.id = "apr", .date = "2026-04-01", .lines = {line("Cimento", 1, 100)}});
  co.add({.id = "mar", .date = "2026-03-31", .lines = {line("Cimento", 1, 50)}});
  dashboard::LocalDashboardService service{world.store()};
  const Summary s = service.summary(world.admin());
  EXPECT_DOUBLE_EQ(s.monthRevenue, 100);
  EXPECT_DOUBLE_EQ(s.previousMonthRevenue, 50);
  EXPECT_EQ(s.sales.back().key, "2026-04");
  EXPECT_EQ(s.daily.back().date, "2026-04-01");
}

// A tenant with no documents still gets twelve monthly bars, all 0.
TEST(SummaryEmpty, ACompanyWithoutDocumentsHasZerosAndNoLists) {
  World world;
  Company co{world, "t-tundavala"};
  dashboard::LocalDashboardService service{world.store()};
  const Summary s = service.summary(world.as("admin", "t-tundavala"));
  EXPECT_EQ(s.monthRevenue, 0);
  EXPECT_EQ(s.averageTicket, 0);
  EXPECT_TRUE(s.methods.empty());
  EXPECT_TRUE(s.latest.empty());
  EXPECT_TRUE(s.topCustomers.empty());
  EXPECT_FALSE(s.hasIssuedInvoice);
  ASSERT_EQ(s.sales.size(), 12u);
  for (const auto& m : s.sales) EXPECT_EQ(m.total, 0);
}

TEST(SummaryRules, MonthLabelsCarryTheYearInJanuaryAndOnTheFirstBar) {
  // Twelve months ending with the date's month: February 2026 to January 2027.
  const auto months = dashboard::twelveMonths("2027-01-15");
  EXPECT_EQ(months.front().label, "fev 26");
  EXPECT_EQ(months[1].label, "mar");
  EXPECT_EQ(months.back().key, "2027-01");
  EXPECT_EQ(months.back().label, "jan 27");
}

TEST(SummaryRules, RevenueNote) {
  struct Case {
    double current, previous, lifetime;
    const char* note;
  } cases[] = {
      {1125, 1000, 0, "+12,5% face ao mês anterior"},
      {1000, 1000, 0, "+0% face ao mês anterior"},
      {900, 1000, 0, "-10% face ao mês anterior"},
      {1, 3, 0, "-66,7% face ao mês anterior"},
      {500, 0, 7500, "De sempre: 7 500,00 Kz"},
  };
  // 1125 against 1000 is +12,5 %; 1 against 3 is −66,67, shown to one decimal as −66,7 %; with a
  // previous month of 0, the note shows the lifetime revenue instead.
  for (const auto& c : cases) {
    Summary s;
    s.monthRevenue = c.current;
    s.previousMonthRevenue = c.previous;
    s.lifetimeRevenue = c.lifetime;
    EXPECT_EQ(dashboard::revenueNote(s), c.note) << c.current << " / " << c.previous;
  }
}

TEST(SummaryRules, MedianAndPlural) {
  // Three values give the middle one; two give their mean, (100 + 40) / 2 = 70.
  EXPECT_EQ(dashboard::median({100, 40, 100}), 100);
  EXPECT_EQ(dashboard::median({100, 40}), 70);
  EXPECT_EQ(dashboard::plural(1, "fatura vencida", "faturas vencidas"), "1 fatura vencida");
  // Only 1 takes the singular; 0 takes the plural.
  EXPECT_EQ(dashboard::plural(0, "rascunho", "rascunhos"), "0 rascunhos");
}

}  // namespace
}  // namespace nimbora::test::dash
