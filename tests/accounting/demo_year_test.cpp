// A generated demo year through the journal: every entry balanced, the trial balance equal, the
// stored sums equal to the entries, the balance sheet balanced after the closing, and the VAT
// settlement equal to what the documents and purchases give when recomputed here another way.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "client/accounting/accounting_service.hpp"
#include "client/documents/document_store.hpp"
#include "client/purchases/purchases.hpp"
#include "client/suppliers/suppliers.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;
using namespace nimbora::accounting;
using documents::Document;
using documents::DocumentStatus;
using documents::DocumentType;

namespace {

struct DemoYear : ::testing::Test {
  test::World world{{.areas = {test::Area::documents, test::Area::customers, test::Area::products,
                               test::Area::suppliers, test::Area::stock, test::Area::purchases, test::Area::demodata,
                               test::Area::accounting}}};
  AccountingService& acc = world.services().get<AccountingService>();

  std::vector<Document> documentsOf(const std::string& tenant) {
    return world.store().read(
        [&](store::Db& db) { return documents::listDocuments(db, tenant, {}, "", 1'000'000); });
  }
};

const std::vector<std::string> kCompanies{"t-kianda", "t-mulemba", "t-palanca", "t-tundavala"};

}  // namespace

TEST_F(DemoYear, EveryEntryBalancedAndTheSumsAgree) {
  for (const auto& tenant : kCompanies) {
    world.demo().ensureCompanyData(tenant, world.clock().now());
    auto& ctx = world.as("admin", tenant);
    std::size_t count = 0;
    for (int year : {2025, 2026}) {
      const auto entries = acc.entries(ctx, year);
      count += entries.size();
      for (const auto& e : entries) EXPECT_TRUE(isBalancedEntry(e)) << tenant << " " << e.number;
      const auto summed = accountTotals(entries);
      const auto stored = acc.totals(ctx, year, true);
      ASSERT_EQ(stored.size(), summed.size()) << tenant;
      double debit = 0, credit = 0;
      for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].account, summed[i].account);
        EXPECT_EQ(stored[i].debit, summed[i].debit) << tenant << " " << stored[i].account;
        EXPECT_EQ(stored[i].credit, summed[i].credit) << tenant << " " << stored[i].account;
        debit += stored[i].debit;
        credit += stored[i].credit;
      }
      EXPECT_NEAR(debit, credit, 0.005) << tenant << " " << year;
    }
    // The last demo company starts empty.
    if (tenant != "t-tundavala") {
      EXPECT_GT(count, 50u) << tenant;
    }
    // Opening balances for every demo company but the last.
    const auto y2026 = acc.entries(ctx, 2026);
    const bool opened = std::any_of(y2026.begin(), y2026.end(), [](auto& e) { return e.id == "abe-2026"; });
    EXPECT_EQ(opened, tenant != "t-tundavala") << tenant;
  }
}

TEST_F(DemoYear, ClosingBalancesTheSheet) {
  world.demo().ensureCompanyData("t-kianda", world.clock().now());
  auto& ctx = world.admin();
  const auto before = financialStatements(acc.totals(ctx, 2025, false), acc.plan(ctx));
  EXPECT_TRUE(before.balanced);
  EXPECT_GT(before.totalRevenue, 0);
  acc.closeYear(ctx, 2025);
  const auto after = financialStatements(acc.totals(ctx, 2025, true), acc.plan(ctx));
  EXPECT_TRUE(after.balanced);
  EXPECT_EQ(after.result, 0);
  EXPECT_TRUE(after.revenue.empty() && after.costs.empty());
  const auto r88 = std::find_if(after.equity.begin(), after.equity.end(), [](auto& r) { return r.account == "88"; });
  ASSERT_NE(r88, after.equity.end());
  EXPECT_NEAR(r88->value, before.result, 0.005);
  EXPECT_NEAR(after.totalAssets, before.totalAssets, 0.005);
}

TEST_F(DemoYear, VatSettlementRecomputedFromTheDocuments) {
  const std::string tenant = "t-kianda";
  world.demo().ensureCompanyData(tenant, world.clock().now());
  auto& ctx = world.admin();
  // Two purchases in February, one of them voided.
  auto& suppliers = world.services().get<suppliers::SupplierService>();
  suppliers::Supplier s;
  s.name = "Fornecedor B";
  s.nif = "5000000999";
  s.city = "Luanda";
  s = suppliers.create(ctx, s);
  auto& purchases = world.services().get<purchases::PurchaseService>();
  purchases.create(ctx, {s.id, "FT 1", "2026-02-10", "2026-03-10", {{"", {}, "Energia", 1, 50'000, 14}}, {}});
  auto gone = purchases.create(ctx, {s.id, "FT 2", "2026-02-11", "2026-03-11", {{"", {}, "Água", 1, 9'000, 14}}, {}});
  purchases.void_(ctx, gone.id, "Lançada por engano");

  // Per month: VAT of each sales document as its totals give it (rounded per document), signed;
  // VAT withheld by customers; deductible VAT.
  const auto docs = documentsOf(tenant);
  std::map<std::string, const Document*> byId;
  for (const auto& d : docs) byId[d.id] = &d;
  std::map<int, double> charged, withheld, perDocument;
  std::map<int, int> count;
  for (const auto& d : docs) {
    if (d.status == DocumentStatus::draft || d.status == DocumentStatus::void_ || !d.issueDate.starts_with("2026"))
      continue;
    const int month = std::stoi(d.issueDate.substr(5, 2));
    const bool sale = documents::revenueTypesWithNC.contains(d.type);
    const bool advance = d.type == DocumentType::NC && d.relatedTo && byId.count(*d.relatedTo) &&
                         byId[*d.relatedTo]->type == DocumentType::FA;
    if (sale && !advance) {
      const auto t = documents::computeTotals(d.lines, d.globalDiscountPct, d.withholdingRate);
      charged[month] += (d.type == DocumentType::NC ? -1 : 1) * documents::roundMoney(t.vat * d.exchangeRate);
      ++count[month];
    }
    for (const auto& w : documents::withholdingsOf(d))
      if (w.type == "IVA") withheld[month] += w.amount * d.exchangeRate;
  }
  // What the journal posted to 34.5.3 is the same per-document figure, to the cent.
  for (const auto& e : acc.entries(ctx, 2026)) {
    for (const auto& l : e.lines)
      if (l.account == "34.5.3") perDocument[std::stoi(e.date.substr(5, 2))] += l.credit - l.debit;
  }

  // Deductible VAT: the company's live purchases of the year (the demo's own and the two above),
  // from their lines.
  std::map<int, double> deductible;
  for (const auto& p : purchases.list(ctx, {.from = "2026-01-01", .to = "2026-12-31"})) {
    if (p.status == purchases::PurchaseStatus::void_) continue;
    double vat = 0;
    for (const auto& l : p.lines) vat += l.quantity * l.unitPrice * l.taxRate / 100;
    deductible[std::stoi(p.issueDate.substr(5, 2))] += documents::roundMoney(vat);
  }
  EXPECT_GE(deductible[2], 7'000);

  const auto report = acc.vat(ctx, 2026);
  ASSERT_EQ(report.size(), 12u);
  double yearCharged = 0;
  for (const auto& m : report) {
    // The report rounds per rate at the end, documents round each: a cent per document at most.
    EXPECT_NEAR(m.liquidated, charged[m.month], 0.01 * count[m.month] + 0.005) << m.month;
    EXPECT_NEAR(perDocument[m.month], charged[m.month], 0.005) << m.month;
    EXPECT_NEAR(m.withheld, withheld[m.month], 0.005) << m.month;
    EXPECT_NEAR(m.deductible, deductible[m.month], 0.005) << m.month;
    EXPECT_EQ(m.balance, documents::roundMoney(m.liquidated - m.deductible - m.withheld)) << m.month;
    yearCharged += m.liquidated;
  }
  EXPECT_GT(yearCharged, 0);
}
