// Lists, pages, sums and the other reads of the local documents service.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "client/core/app_error.hpp"
#include "tests/documents/inputs.hpp"

using namespace nimbora;
using namespace nimbora::documents;
using test::exempt;

namespace {

// One company's documents of every kind, created a minute apart.
struct Reads : ::testing::Test {
  // Every test rebuilds the store, so SetUp's documents are the only ones unless a test adds more.
  test::World world{test::documentsAlone()};
  DocumentService& docs = world.docs();
  core::Context& ctx = world.admin();
  Document overdueFt, dueFt, nc, fr, pp, fa, ac, draft, voided, receipt, otherFt;

  // The minute advanced before each save gives every document its own creation time, which decides
  // newest-first order and ties between equal issue dates.
  Document issue(DocumentInput in, bool asIssued = true) {
    world.clock().advance(std::chrono::minutes(1));
    return docs.save(ctx, in, asIssued);
  }

  void SetUp() override {
    auto ft = exempt(DocumentType::FT, "2026-03-01", 100);
    // The comment makes today 2026-03-05, so this FT is one day past due and the later dueFt (due
    // on 03-05) is not.
    ft.dueDate = "2026-03-04";  // yesterday (UTC)
    overdueFt = issue(ft);
    auto due = exempt(DocumentType::FT, "2026-03-02", 200, "c-2");
    due.dueDate = "2026-03-05";
    dueFt = issue(due);
    auto credit = exempt(DocumentType::NC, "2026-03-02", 20);
    credit.relatedTo = overdueFt.id;
    credit.notes = "Retificação de preço";
    nc = issue(credit);
    fr = issue(exempt(DocumentType::FR, "2026-03-03", 300));
    pp = issue(exempt(DocumentType::PP, "2026-03-03", 400));
    auto later = [](DocumentInput in) {
      in.dueDate = "2026-04-30";
      return in;
    };
    fa = issue(later(exempt(DocumentType::FA, "2026-03-03", 500)));
    ac = issue(later(exempt(DocumentType::AC, "2026-03-03", 600)));
    draft = issue(exempt(DocumentType::FT, "2026-03-04", 700), false);
    voided = issue(exempt(DocumentType::FR, "2026-03-04", 800));
    // voidDocument returns the voided record, which replaces the issued copy held here.
    voided = docs.voidDocument(ctx, voided.id, "NIF do cliente errado", true);
    world.clock().advance(std::chrono::minutes(1));
    // Paying 50 of dueFt's 200 creates the newest document, the receipt, and changes dueFt, which
    // is read again so the fixture holds its new status.
    receipt = docs.registerPayment(ctx, dueFt.id, 50, "Numerário").receipt;
    dueFt = docs.get(ctx, dueFt.id);
    // Saved in another tenant, it must never appear in this company's reads.
    otherFt = docs.save(world.as("admin", "t-mulemba"), exempt(DocumentType::FT, "2026-03-04", 900), true);
  }

  std::vector<std::string> ids(const std::vector<Document>& rows) {
    std::vector<std::string> out;
    for (const auto& d : rows) out.push_back(d.id);
    return out;
  }
};

}  // namespace

TEST_F(Reads, OverdueIsDerivedAndFiltered) {
  // Overdue is computed at read time from the due date, and only for payable documents; a
  // part-paid FT reads as partial.
  EXPECT_EQ(docs.get(ctx, overdueFt.id).status, DocumentStatus::overdue);
  EXPECT_EQ(docs.get(ctx, dueFt.id).status, DocumentStatus::partial);
  // An NC is not payable: past its date it stays pending.
  EXPECT_EQ(docs.get(ctx, nc.id).status, DocumentStatus::pending);

  EXPECT_EQ(ids(docs.list(ctx, {.statuses = {DocumentStatus::overdue}})), std::vector<std::string>{overdueFt.id});
  // Four pending documents, newest first; the overdue FT is no longer among them.
  EXPECT_EQ(ids(docs.list(ctx, {.statuses = {DocumentStatus::pending}})), (std::vector<std::string>{ac.id, fa.id, pp.id, nc.id}));
  EXPECT_EQ(ids(docs.list(ctx, {.statuses = {DocumentStatus::partial, DocumentStatus::draft}})),
            (std::vector<std::string>{draft.id, dueFt.id}));
  // `related` shows records as stored.
  EXPECT_EQ(docs.related(ctx, nc.id)[1].status, DocumentStatus::pending);
}

TEST_F(Reads, ListsAreTheCompanysNewestFirst) {
  // Ten documents of every status, drafts and voided included, with otherFt absent.
  auto all = docs.list(ctx, {});
  EXPECT_EQ(ids(all), (std::vector<std::string>{receipt.id, voided.id, draft.id, ac.id, fa.id, pp.id, fr.id, nc.id,
                                                 dueFt.id, overdueFt.id}));
  struct Case {
    const char* what;
    DocumentFilter filter;
    std::vector<std::string> expected;
  } cases[] = {
      {"tipos", {.types = {DocumentType::FR, DocumentType::PP}}, {voided.id, pp.id, fr.id}},
      {"cliente", {.customerId = "c-2"}, {receipt.id, dueFt.id}},
      {"série", {.series = std::string("FR2601S1N")}, {voided.id, fr.id}},
      {"período", {.from = std::string("2026-03-02"), .to = std::string("2026-03-02")}, {nc.id, dueFt.id}},
      {"número", {.query = "  ft ft2601s1n/1 "}, {overdueFt.id}},
      {"nif", {.query = "5417000002"}, {receipt.id, dueFt.id}},
      {"nome como escrito", {.query = "COMÉRCIO, LDA."},
       {voided.id, draft.id, ac.id, fa.id, pp.id, fr.id, nc.id, overdueFt.id}},
      {"curingas literais", {.query = "100%"}, {}},
      {"tudo junto", {.types = {DocumentType::FT}, .statuses = {DocumentStatus::overdue}, .query = "bela"},
       {overdueFt.id}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(docs.list(ctx, c.filter)), c.expected) << c.what;
}

TEST_F(Reads, PagesSortOnTheServerWithAnExactCount) {
  auto first = docs.page(ctx, {}, {.page = 0, .pageSize = 3, .sort = DocumentSort{"total", true}});
  // Ten rows in pages of 3: page 3 holds only the smallest total, the NC of 20; page 4 and a
  // negative page are empty.
  EXPECT_EQ(first.total, 10u);
  EXPECT_EQ(ids(first.rows), (std::vector<std::string>{voided.id, draft.id, ac.id}));
  auto last = docs.page(ctx, {}, {.page = 3, .pageSize = 3, .sort = DocumentSort{"total", true}});
  EXPECT_EQ(ids(last.rows), std::vector<std::string>{nc.id});
  EXPECT_TRUE(docs.page(ctx, {}, {.page = 4, .pageSize = 3}).rows.empty());
  EXPECT_TRUE(docs.page(ctx, {}, {.page = -1, .pageSize = 3}).rows.empty());

  // Equal issue dates fall back on creation time, in the same direction.
  auto byDate = docs.page(ctx, {}, {.page = 0, .pageSize = 4, .sort = DocumentSort{"issueDate", false}});
  // overdueFt (03-01) first; dueFt and nc share 03-02 and follow creation order, ascending like
  // the date.
  EXPECT_EQ(ids(byDate.rows), (std::vector<std::string>{overdueFt.id, dueFt.id, nc.id, fr.id}));
  // An unknown sort key falls back to the list order, newest first.
  auto unknown = docs.page(ctx, {}, {.page = 0, .pageSize = 2, .sort = DocumentSort{"hash", true}});
  EXPECT_EQ(ids(unknown.rows), (std::vector<std::string>{receipt.id, voided.id}));
  auto overdue = docs.page(ctx, {.statuses = {DocumentStatus::overdue}}, {.page = 0, .pageSize = 25});
  EXPECT_EQ(overdue.total, 1u);
  EXPECT_EQ(overdue.rows[0].status, DocumentStatus::overdue);
}

TEST_F(Reads, PagesSortStatusAndAgtStatusByTheirCodes) {
  // Codes in alphabetical order, overdue as read; ties keep the list's order (newest first).
  auto byStatus = docs.page(ctx, {}, {.page = 0, .pageSize = 25, .sort = DocumentSort{"status", false}});
  // Ties keep the newest-first list order, as with receipt before fr.
  EXPECT_EQ(ids(byStatus.rows), (std::vector<std::string>{draft.id, overdueFt.id, receipt.id, fr.id, dueFt.id, ac.id,
                                                          fa.id, pp.id, nc.id, voided.id}));
  const auto all = docs.list(ctx, {});
  for (const char* key : {"status", "agtStatus"}) {
    for (bool desc : {false, true}) {
      auto code = [&](const Document& d) {
        return std::string(key) == "status" ? statusCode(d.status) : agtStatusCode(d.agtStatus);
      };
      auto expected = all;
      std::stable_sort(expected.begin(), expected.end(), [&](const Document& a, const Document& b) {
        // Descending compares code(b) < code(a), which stays stable: ties keep the list order
        // instead of reversing it.
        return desc ? code(b) < code(a) : code(a) < code(b);
      });
      std::vector<std::string> paged;
      // Pages 0 to 3 of size 3 cover all ten rows, so their concatenation must equal the list
      // sorted whole.
      for (long page = 0; page < 4; ++page) {
        auto rows = docs.page(ctx, {}, {.page = page, .pageSize = 3, .sort = DocumentSort{key, desc}});
        EXPECT_EQ(rows.total, 10u);
        for (const auto& d : rows.rows) paged.push_back(d.id);
      }
      EXPECT_EQ(paged, ids(expected)) << key << (desc ? " desc" : " asc");
    }
  }
}

TEST_F(Reads, InvoicedSumCountsIssuedRevenueOnly) {
  // FT 100 + FT 200 + FR 300: no NC, FA, AC, receipt, pro-forma, draft or voided document.
  EXPECT_EQ(docs.invoicedSum(ctx, {}), 600);
  // Customer "c-2" has one invoice, dueFt at 200; the payment against it does not count as
  // revenue.
  EXPECT_EQ(docs.invoicedSum(ctx, {.customerId = "c-2"}), 200);
  // The other tenant sees only its own FT of 900.
  EXPECT_EQ(docs.invoicedSum(world.as("admin", "t-mulemba"), {}), 900);
}

TEST_F(Reads, InvoicedSumOfHugeOldInvoicesStaysPositive) {
  // Rows from before issuing had a ceiling: their cents pass the 64-bit range alone and together.
  world.store().write([&](store::Db& db) {
    for (int i = 0; i < 3; ++i) {
      Document big = fr;
      big.id = "grande-" + std::to_string(i);
      // Each copy of fr gets its own id, number and full number; net and total are both set to
      // 5e17, 1.5e18 over the three.
      big.number = 1000 + i;
      big.fullNumber = "FR antiga/" + std::to_string(i);
      big.total = big.net = 5e17;
      insertDocument(db, "t-kianda", big);
    }
  });
  const double expected = 600 + 1.5e18;
  // Checked with no filter and with a date bound that matches everything, which, as the last test
  // shows, must agree; the tolerance is relative because doubles at this size lose the cents.
  for (const DocumentFilter& f : {DocumentFilter{}, DocumentFilter{.from = std::string("2000-01-01")}}) {
    const double sum = docs.invoicedSum(ctx, f);
    EXPECT_NEAR(sum / expected, 1, 1e-12) << sum;
  }
  // Small sums keep to the cent.
  EXPECT_EQ(docs.invoicedSum(ctx, {.customerId = "c-2"}), 200);
}

TEST_F(Reads, RelatedGoesBothWays) {
  // The asked document comes first, then its links in either direction: an NC leads to its FT and
  // an FT to its NC or receipt.
  EXPECT_EQ(ids(docs.related(ctx, nc.id)), (std::vector<std::string>{nc.id, overdueFt.id}));
  EXPECT_EQ(ids(docs.related(ctx, overdueFt.id)), (std::vector<std::string>{overdueFt.id, nc.id}));
  EXPECT_EQ(ids(docs.related(ctx, dueFt.id)), (std::vector<std::string>{dueFt.id, receipt.id}));
  // Another tenant's id is refused rather than read.
  EXPECT_THROW(docs.related(ctx, otherFt.id), core::AppError);
}

TEST_F(Reads, LastExchangeRateOfACurrency) {
  EXPECT_EQ(docs.lastExchangeRate(ctx, "USD"), std::nullopt);
  auto usd = exempt(DocumentType::FT, "2026-03-05", 10);
  usd.currency = "USD";
  usd.exchangeRate = 850;
  issue(usd);
  usd.exchangeRate = 860;
  issue(usd);
  usd.exchangeRate = 999;
  issue(usd, false);  // drafts do not count
  // The most recent issued rate wins: 860 over the earlier 850, with the 999 draft ignored; a
  // currency never used gives nullopt.
  EXPECT_EQ(docs.lastExchangeRate(ctx, "USD"), 860);
  EXPECT_EQ(docs.lastExchangeRate(ctx, "EUR"), std::nullopt);
}

TEST_F(Reads, PreparedAndPreviewed) {
  auto related = docs.prepareRelated(ctx, dueFt.id, DocumentType::NC);
  // The NC is prefilled with the source's customer and a note naming its full number.
  EXPECT_EQ(related.notes, "Retificação da " + dueFt.fullNumber + ".");
  EXPECT_EQ(related.customerId, "c-2");
  auto [code, message] = [&] {
    try {
      docs.prepareRelated(ctx, "nada", DocumentType::NC);
    } catch (const core::AppError& e) {
      return std::pair<std::string, std::string>{e.code(), e.message()};
    }
    return std::pair<std::string, std::string>{};
  }();
  EXPECT_EQ(code, "not_found");
  EXPECT_EQ(message, "Documento de origem não encontrado.");

  // Two 2026 FTs are numbered (the draft is not), so the next is 3; PP has one; other years'
  // series start again at 1.
  EXPECT_EQ(docs.previewNumber(ctx, DocumentType::FT, "", "2026-03-05"), "FT FT2601S1N/3");
  EXPECT_EQ(docs.previewNumber(ctx, DocumentType::PP, "", "2026-03-05"), "PP 2026/0002");
  EXPECT_EQ(docs.previewNumber(ctx, DocumentType::FT, "", "2025-12-30"), "FT FT2501S1N/1");
  EXPECT_EQ(docs.previewNumber(ctx, DocumentType::FT, "", "2027-01-02"), "FT FT2701S1N/1");
  EXPECT_EQ(docs.previewNumber(ctx, DocumentType::GT, "", "2027-01-02"), "GT 2027/0001");
  // The preview reserves nothing.
  EXPECT_EQ(docs.save(ctx, exempt(DocumentType::FT, "2026-03-05", 1), true).number, 3);
}

TEST_F(Reads, CountsKeptWithEveryWriteMatchTheRows) {
  auto tallies = [&] {
    return world.store().read([&](store::Db& db) {
      // The stored tallies must match a fresh count, field by field and in the same order: type,
      // status, count and total in cents.
      auto kept = loadTallies(db, "t-kianda"), counted = countTallies(db, "t-kianda");
      auto same = [](const Tally& a, const Tally& b) {
        return a.type == b.type && a.status == b.status && a.count == b.count && a.totalCents == b.totalCents;
      };
      return kept.size() == counted.size() && std::equal(kept.begin(), kept.end(), counted.begin(), same);
    });
  };
  EXPECT_TRUE(tallies());
  // Drafts saved again, issued and deleted; receipts and their voids.
  auto again = exempt(DocumentType::FT, "2026-03-05", 750);
  // Reusing the draft's id saves over it and issues it, as an FT of 750.
  again.id = draft.id;
  docs.save(ctx, again, true);
  auto other = issue(exempt(DocumentType::FT, "2026-03-05", 10), false);
  docs.deleteDraft(ctx, other.id);
  // Voiding the receipt and paying overdueFt in full change statuses on both sides, which the
  // tallies must follow.
  docs.voidDocument(ctx, receipt.id, "Pagamento devolvido");
  docs.registerPayment(ctx, overdueFt.id, 100, "Numerário");
  EXPECT_TRUE(tallies());

  // Counted from the tallies or from the rows, the answers agree.
  const DocumentFilter sinceEver{.from = std::string("2000-01-01")};
  EXPECT_EQ(docs.invoicedSum(ctx, {}), docs.invoicedSum(ctx, sinceEver));
  EXPECT_EQ(docs.invoicedSum(ctx, {}), 1350);  // FT 100 + FT 200 + FR 300 + FT 750
  EXPECT_EQ(docs.page(ctx, {}, {}).total, docs.page(ctx, sinceEver, {}).total);
  const DocumentFilter paidFts{.types = {DocumentType::FT}, .statuses = {DocumentStatus::paid}};
  auto withDate = paidFts;
  withDate.from = "2000-01-01";
  // After these writes exactly one FT reads as paid, with or without the date bound.
  EXPECT_EQ(docs.page(ctx, paidFts, {}).total, 1u);
  EXPECT_EQ(docs.page(ctx, withDate, {}).total, 1u);
}
