// The journal and the ledger read by pages from the store must be the year's journal as a whole
// computes it: the same entries, numbers and lines page after page, a ledger page starting from
// the balance the lines before it leave, and counts that are exact. Numbers are kept in the
// store and renumbered after a change, so the check runs again after entries are added in the
// middle of the year, deleted and voided.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "client/accounting/accounting_service.hpp"
#include "client/documents/rules.hpp"
#include "client/core/clock.hpp"
#include "client/documents/services.hpp"
#include "tests/documents/inputs.hpp"

using namespace nimbora;
using namespace nimbora::accounting;
using documents::DocumentType;

namespace {

// Each test gets a fresh world with accounting and the areas it draws on. Every query below runs
// through the same service reference and the admin context.
struct Pages : ::testing::Test {
  test::World world{{.areas = {test::Area::documents, test::Area::customers, test::Area::products,
                               test::Area::suppliers, test::Area::stock, test::Area::purchases, test::Area::demodata,
                               test::Area::accounting}}};
  AccountingService& acc = world.services().get<AccountingService>();
  core::Context& ctx = world.admin();

  // SetUp runs before each test body and loads the demo company's data dated from the world's
  // clock. expectPagesAreTheJournal asserts that this leaves the years it checks non-empty.
  void SetUp() override { world.demo().ensureCompanyData("t-kianda", world.clock().now()); }

  // Every page of the query, oldest entry first.
  std::vector<JournalEntry> allPages(JournalQuery q, long limit) {
    // Pages come back newest first, which is why the collected list is reversed before it is
    // returned.
    std::vector<JournalEntry> out;
    q.limit = limit;
    // The offset moves by one page until a short page ends the loop. Example with 40 entries and
    // limit 17: pages of 17, 17 and 6, and the third stops it. If the count is an exact multiple
    // of the limit, one more request returns an empty page, and that page ends the loop.
    for (q.offset = 0;; q.offset += limit) {
      auto page = acc.journal(ctx, q);
      EXPECT_LE(page.entries.size(), static_cast<std::size_t>(limit));
      for (auto& e : page.entries) out.push_back(std::move(e));
      if (page.entries.size() < static_cast<std::size_t>(limit)) {
        // The total reported with the last page must equal every entry actually returned, so a
        // count that drifts from the rows fails here.
        EXPECT_EQ(static_cast<long long>(out.size()), page.total);
        break;
      }
    }
    std::reverse(out.begin(), out.end());
    return out;
  }

  // Reads the year once as a whole and once in pages of 17, then requires the same entries in the
  // same order with equal ids, numbers and line lists. The year's entryCount must match as well.
  void expectPagesAreTheJournal(int year) {
    const auto whole = acc.entries(ctx, year);
    // An ASSERT inside a void helper returns from the helper only. The calling test then goes on
    // to its next step.
    ASSERT_FALSE(whole.empty());
    const auto paged = allPages({.year = year}, 17);
    ASSERT_EQ(paged.size(), whole.size()) << year;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      EXPECT_EQ(paged[i].id, whole[i].id) << i;
      EXPECT_EQ(paged[i].number, whole[i].number) << whole[i].id;
      EXPECT_EQ(paged[i].lines, whole[i].lines) << whole[i].id;
    }
    EXPECT_EQ(acc.entryCount(ctx, year), static_cast<long long>(whole.size()));
  }
};

}  // namespace

TEST_F(Pages, JournalPagesKeepTheNumbersThroughChanges) {
  expectPagesAreTheJournal(2026);
  expectPagesAreTheJournal(2025);

  // An entry early in the year moves every later DIV number up; deleting it moves them back.
  const auto early = acc.createManual(ctx, {"2026-01-02", "Regularização de caixa", "", {{"45", 100, 0}, {"78", 0, 100}}});
  // The second manual entry is dated the day after the first, so its number depends on whether the
  // earlier one exists. The checks after the create and after the delete both see that
  // renumbering.
  acc.createManual(ctx, {"2026-01-03", "Outra regularização", "", {{"45", 50, 0}, {"78", 0, 50}}});
  expectPagesAreTheJournal(2026);
  acc.deleteManual(ctx, early.id);
  expectPagesAreTheJournal(2026);

  // Voiding the year's first cash sale renumbers the sales journal; a new sale goes at its end.
  auto& docs = world.docs();
  // The very large limit fetches the whole VEN journal as one page. Because pages run newest
  // first, searching from rbegin finds the oldest matching sale.
  const auto sales = acc.journal(ctx, {.year = 2026, .journal = "VEN", .offset = 0, .limit = 100000});
  const auto oldest = std::find_if(sales.entries.rbegin(), sales.entries.rend(), [](const JournalEntry& e) {
    return e.description.starts_with("Venda a pronto pagamento");
  });
  ASSERT_NE(oldest, sales.entries.rend());
  const auto sold = docs.get(ctx, *oldest->docId);
  // The cash sale's document is voided, and a new FR dated today for 10 000 is saved for the same
  // customer.
  docs.voidDocument(ctx, sold.id, "Dados do cliente errados", true);
  docs.save(ctx, test::input(DocumentType::FR, core::angolaDate(world.clock().now()), 10'000, sold.customerId), true);
  expectPagesAreTheJournal(2026);
}

TEST_F(Pages, FiltersCountExactly) {
  const auto whole = acc.entries(ctx, 2026);
  // The search matches numbers, descriptions and references in any case, accents included.
  acc.createManual(ctx, {"2026-02-01", "Ajuste de Câmbio", "Nota ÁGIO", {{"45", 10, 0}, {"78", 0, 10}}});
  // Expected results are taken from the journal after the new manual entry, so the accented
  // searches below have something to find.
  const auto after = acc.entries(ctx, 2026);
  struct Case {
    JournalQuery query;
    std::function<bool(const JournalEntry&)> keeps;
  };
  // The middle entry's number is used as a search term. The expected set is exactly the entry
  // carrying that number.
  const auto number = after[after.size() / 2].number;
  const Case cases[] = {
      {{.year = 2026, .journal = "VEN"}, [](const JournalEntry& e) { return e.journal == "VEN"; }},
      {{.year = 2026, .search = "câmbio"}, [](const JournalEntry& e) { return e.description == "Ajuste de Câmbio"; }},
      {{.year = 2026, .search = "ágio"}, [](const JournalEntry& e) { return e.reference == "Nota ÁGIO"; }},
      {{.year = 2026, .search = number}, [&](const JournalEntry& e) { return e.number == number; }},
      {{.year = 2026, .journal = "CXB", .search = "recebimento"},
       [](const JournalEntry& e) {
         // The query's search ignores case, so the predicate lowercases the description before
         // looking for the word.
         return e.journal == "CXB" && documents::lowerText(e.description).find("recebimento") != std::string::npos;
       }},
      {{.year = 2026, .search = "100%_"}, [](const JournalEntry&) { return false; }},
  };
  // More than 30 entries in pages of 9 means at least four pages, so every case crosses page
  // boundaries.
  EXPECT_GT(whole.size(), 30u);  // several pages of nine
  // For each case the expected ids are the in-memory entries its predicate keeps, in journal
  // order. They must equal the ids gathered page by page.
  for (const auto& c : cases) {
    std::vector<std::string> expected;
    for (const auto& e : after)
      if (c.keeps(e)) expected.push_back(e.id);
    std::vector<std::string> got;
    for (const auto& e : allPages(c.query, 9)) got.push_back(e.id);
    EXPECT_EQ(got, expected) << c.query.journal << " " << c.query.search;
  }
}

TEST_F(Pages, LedgerPagesRunOnFromTheBalanceBefore) {
  const auto whole = acc.entries(ctx, 2026);
  // Lines are counted per account to find the account with the most ledger lines. A long ledger is
  // what makes the page boundaries matter.
  std::map<std::string, int> uses;
  for (const auto& e : whole)
    for (const auto& l : e.lines) ++uses[l.account];
  const auto busiest = std::max_element(uses.begin(), uses.end(), [](auto& a, auto& b) { return a.second < b.second; });
  for (const auto& account : std::vector<std::string>{busiest->first, "34.5.3"}) {
    // The ledger built in memory from the whole year is the reference for totals, order, amounts
    // and running balances.
    const auto expected = accountLedger(whole, account);
    ASSERT_GT(expected.size(), 20u) << account;
    std::vector<LedgerLine> got;
    constexpr long kLimit = 11;
    for (long offset = 0;; offset += kLimit) {
      const auto page = acc.ledger(ctx, 2026, account, offset, kLimit);
      EXPECT_EQ(page.total, static_cast<long long>(expected.size()));
      // Each page must open at the balance of the last line already collected, and the first page
      // opens at 0. With a limit of 11, the page at offset 11 opens at got[10].balance.
      EXPECT_EQ(page.opening, got.empty() ? 0 : got.back().balance) << account << " at " << offset;
      got.insert(got.end(), page.lines.begin(), page.lines.end());
      // A short page ends the loop. When the line count is an exact multiple of 11, the final
      // request returns zero lines.
      if (page.lines.size() < kLimit) break;
    }
    ASSERT_EQ(got.size(), expected.size()) << account;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].number, expected[i].number) << account << " " << i;
      EXPECT_EQ(got[i].debit, expected[i].debit) << account << " " << i;
      EXPECT_EQ(got[i].credit, expected[i].credit) << account << " " << i;
      EXPECT_EQ(got[i].balance, expected[i].balance) << account << " " << i;
    }
    std::size_t streamed = 0;
    // eachLedgerLine streams the same ledger without paging. The ASSERT guards the index, and
    // failing it returns only from the callback.
    acc.eachLedgerLine(ctx, 2026, account, [&](const LedgerLine& l) {
      ASSERT_LT(streamed, expected.size());
      EXPECT_EQ(l.balance, expected[streamed].balance);
      ++streamed;
    });
    EXPECT_EQ(streamed, expected.size());
  }
}

TEST_F(Pages, MonthlySumsAddUpToTheYear) {
  // Monthly debits and credits are summed per account. They are rounded to two places after every
  // addition so they can be compared with EXPECT_EQ against the yearly totals.
  std::map<std::string, std::pair<double, double>> byAccount;
  for (const auto& [month, t] : acc.monthlyTotals(ctx, 2026)) {
    EXPECT_TRUE(month >= 1 && month <= 12);
    auto& s = byAccount[t.account];
    s.first = round2(s.first + t.debit);
    s.second = round2(s.second + t.credit);
  }
  const auto year = acc.totals(ctx, 2026, false);
  // The monthly rows must cover exactly the accounts the yearly totals list, no more and no fewer.
  ASSERT_EQ(byAccount.size(), year.size());
  for (const auto& t : year) {
    EXPECT_EQ(byAccount[t.account].first, t.debit) << t.account;
    EXPECT_EQ(byAccount[t.account].second, t.credit) << t.account;
  }
  // No entry in the year may have debits and credits that differ.
  EXPECT_EQ(acc.unbalancedEntries(ctx, 2026), 0);
}
