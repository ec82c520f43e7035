// The journal over a real store: entries follow documents and purchases as they are issued,
// paid and voided (in their own transactions); manual entries, own accounts and closings are
// refused with the Part's texts and leave the journal as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "client/accounting/accounting_service.hpp"
#include "client/accounting/accounting_store.hpp"
#include "client/companies/tenant_service.hpp"
#include "client/core/app_error.hpp"
#include "client/suppliers/suppliers.hpp"
#include "tests/documents/inputs.hpp"

using namespace nimbora;
using namespace nimbora::accounting;
using documents::DocumentType;

namespace {

// Each test gets a fresh world with these areas and fake customers; ctx is the admin of the demo
// company, which already has opening balances in 2026.
struct Journal : ::testing::Test {
  test::World world{{.areas = {test::Area::documents, test::Area::products, test::Area::suppliers, test::Area::stock,
                               test::Area::purchases, test::Area::accounting},
                     .fakeCustomers = true}};
  core::Context& ctx = world.admin();
  AccountingService& acc = world.services().get<AccountingService>();

  // Keeps only the year's entries generated by the given document or purchase id, moved out of the
  // fetched list.
  std::vector<JournalEntry> autoOf(const std::string& docId, int year = 2026) {
    std::vector<JournalEntry> out;
    for (auto& e : acc.entries(ctx, year))
      if (e.docId == docId) out.push_back(std::move(e));
    return out;
  }
  // Returns the thrown AppError as "code: message", or "(aceite)" when the call succeeds; any
  // other exception propagates and fails the test.
  std::string refusal(const std::function<void()>& f) {
    try {
      f();
    } catch (const core::AppError& e) {
      return e.code() + ": " + e.message();
    }
    return "(aceite)";
  }
  // The stored yearly sums must always be what the entries add up to.
  void expectTotalsMatchEntries(int year) {
    const auto stored = acc.totals(ctx, year, true);
    const auto summed = accountTotals(acc.entries(ctx, year));
    ASSERT_EQ(stored.size(), summed.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
      EXPECT_EQ(stored[i].account, summed[i].account);
      EXPECT_EQ(stored[i].debit, summed[i].debit) << stored[i].account;
      EXPECT_EQ(stored[i].credit, summed[i].credit) << stored[i].account;
    }
  }
  // The defaults give a valid date and description, so each case below changes only what it tests.
  ManualInput manual(std::vector<EntryLine> lines, std::string description = "Aumento de capital",
                     std::string date = "2026-03-01") {
    return {std::move(date), std::move(description), "Ata 3", std::move(lines)};
  }
};

}  // namespace

TEST_F(Journal, FollowsAnInvoiceItsPaymentAndVoids) {
  const auto opening = acc.totals(ctx, 2026, true);  // the demo company's opening balances
  // The expected lines imply a net of 100'000 at 14%: VAT 14'000 credited to 34.5.3, sales 100'000
  // to 71, and 114'000 debited to the customer account 31.1.
  auto ft = world.docs().save(ctx, test::input(DocumentType::FT, "2026-03-02", 100'000), true);
  auto sale = autoOf(ft.id);
  ASSERT_EQ(sale.size(), 1u);
  EXPECT_EQ(sale[0].journal, "VEN");
  EXPECT_EQ(sale[0].number, "VEN 2026/0001");
  EXPECT_EQ(sale[0].lines, (std::vector<EntryLine>{{"31.1", 114'000, 0}, {"71", 0, 100'000}, {"34.5.3", 0, 14'000}}));

  // Paying the full 114'000 issues a receipt whose entry moves that amount from 31.1 to 45.
  const auto paid = world.docs().registerPayment(ctx, ft.id, 114'000, "Numerário");
  const auto receipt = autoOf(paid.receipt.id);
  ASSERT_EQ(receipt.size(), 1u);
  EXPECT_EQ(receipt[0].lines, (std::vector<EntryLine>{{"45", 114'000, 0}, {"31.1", 0, 114'000}}));
  EXPECT_EQ(autoOf(ft.id).size(), 1u);  // the receipt covers the payment: no second entry
  expectTotalsMatchEntries(2026);

  // Voiding each document removes its entry; afterwards every account balance must be back to what
  // the opening balances alone gave.
  world.docs().voidDocument(ctx, paid.receipt.id, "Recibo emitido por engano", false);
  EXPECT_TRUE(autoOf(paid.receipt.id).empty());
  world.docs().voidDocument(ctx, ft.id, "Dados do cliente errados", true);
  EXPECT_TRUE(autoOf(ft.id).empty());
  expectTotalsMatchEntries(2026);
  const auto after = acc.totals(ctx, 2026, true);
  ASSERT_EQ(after.size(), opening.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].account, opening[i].account);
    EXPECT_EQ(after[i].balance(), opening[i].balance()) << after[i].account;
  }
}

TEST_F(Journal, FollowsPurchases) {
  auto& suppliers = world.services().get<suppliers::SupplierService>();
  suppliers::Supplier s;
  s.name = "Fornecedor B";
  s.nif = "5000000999";
  s.city = "Luanda";
  s = suppliers.create(ctx, s);
  auto& purchases = world.services().get<purchases::PurchaseService>();
  // 20'000 at 14% is 22'800 with VAT; the purchase is posted when created, and marking it paid
  // adds a second entry debiting 32.1 against 43.1.
  auto p = purchases.create(
      ctx, {s.id, "FT 9/1", "2026-03-01", "2026-03-31", {{"", {}, "Transporte", 1, 20'000, 14}}, std::nullopt});
  ASSERT_EQ(autoOf(p.id).size(), 1u);
  purchases.markPaid(ctx, p.id, "Transferência bancária");
  auto both = autoOf(p.id);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1].lines, (std::vector<EntryLine>{{"32.1", 22'800, 0}, {"43.1", 0, 22'800}}));
  // Voiding after payment removes both entries, not only the first.
  purchases.void_(ctx, p.id, "Fatura duplicada");
  EXPECT_TRUE(autoOf(p.id).empty());
  expectTotalsMatchEntries(2026);
}

TEST_F(Journal, BadManualEntriesChangeNothing) {
  // One valid manual entry goes in first, so the journal compared after the refusals already holds
  // a manual entry.
  acc.createManual(ctx, manual({{"43.1", 1'000, 0}, {"51", 0, 1'000}}));
  struct Case {
    ManualInput in;
    std::string expected;
  };
  // Each case breaks one rule: 900 against 1'000; three lines of which only the first has both an
  // account and an amount, refused as fewer than two; 34.5 and 99 not postable; debit and credit
  // on one line; a one-letter description; negative amounts; a date not written year-month-day.
  const std::vector<Case> cases{
      {manual({{"43.1", 1'000, 0}, {"51", 0, 900}}),
       "validation: O lançamento não está equilibrado: o total a débito tem de ser igual ao total a crédito."},
      {manual({{"43.1", 1'000, 0}, {"51", 0, 0}, {"", 0, 1'000}}),
       "validation: O lançamento precisa de pelo menos duas linhas."},
      {manual({{"34.5", 1'000, 0}, {"51", 0, 1'000}}), "validation: A conta 34.5 não aceita lançamentos."},
      {manual({{"99", 1'000, 0}, {"51", 0, 1'000}}), "validation: A conta 99 não aceita lançamentos."},
      {manual({{"43.1", 1'000, 500}, {"51", 0, 500}}), "validation: Cada linha tem débito ou crédito, não os dois."},
      {manual({{"43.1", 1'000, 0}, {"51", 0, 1'000}}, " a "), "validation: Indique a descrição do lançamento."},
      {manual({{"43.1", -1'000, 0}, {"51", 0, -1'000}}),
       "validation: Os valores do lançamento não podem ser negativos."},
      {manual({{"43.1", 1'000, 0}, {"51", 0, 1'000}}, "Aumento", "01/03/2026"),
       "validation: Indique a data do lançamento."},
  };
  const auto before = acc.entries(ctx, 2026);
  for (const auto& c : cases) EXPECT_EQ(refusal([&] { acc.createManual(ctx, c.in); }), c.expected);
  // None of the refusals may leave anything behind in the journal.
  EXPECT_EQ(acc.entries(ctx, 2026), before);
  EXPECT_EQ(refusal([&] { acc.deleteManual(ctx, "m-nada"); }), "not_found: Lançamento não encontrado.");
  // Only those who may post.
  auto& seller = world.as("sales");
  // Only the code is compared; the text of the sales role's refusal is not pinned.
  EXPECT_EQ(refusal([&] { acc.createManual(seller, manual({{"43.1", 1, 0}, {"51", 0, 1}})); }).substr(0, 9),
            "forbidden");
}

TEST_F(Journal, ClosingAYear) {
  // In 2025 a sale of 100'000 credits 71 and a rent of 40'000 debits 62, a result of 60'000.
  world.docs().save(ctx, test::input(DocumentType::FT, "2025-06-02", 100'000), true);
  acc.createManual(ctx, manual({{"62", 40'000, 0}, {"43.1", 0, 40'000}}, "Renda do armazém", "2025-07-01"));
  // Years close in order: 2026 is refused while 2025 is still open.
  EXPECT_EQ(refusal([&] { acc.closeYear(ctx, 2026); }), "invalid_state: Encerre primeiro o exercício de 2025.");

  const auto closing = acc.closeYear(ctx, 2025);
  // The closing reverses each income and cost balance, debiting 71 by 100'000 and crediting 62 by
  // 40'000, and credits the difference 100'000 − 40'000 = 60'000 to 88.
  EXPECT_EQ(closing.lines, (std::vector<EntryLine>{{"62", 0, 40'000}, {"71", 100'000, 0}, {"88", 0, 60'000}}));
  EXPECT_EQ(acc.closedYears(ctx), std::vector<int>{2025});
  const auto entries = acc.entries(ctx, 2025);
  EXPECT_EQ(entries.back().number, "ENC 2025/0001");
  const auto sheet = financialStatements(acc.totals(ctx, 2025, true), acc.plan(ctx));
  EXPECT_TRUE(sheet.balanced);
  EXPECT_EQ(sheet.result, 0);
  expectTotalsMatchEntries(2025);

  EXPECT_EQ(refusal([&] { acc.closeYear(ctx, 2025); }), "invalid_state: O exercício já está encerrado.");
  const auto closed = acc.entries(ctx, 2025);
  // A closed year refuses new manual entries and the deletion of old ones, and its entries stay
  // unchanged.
  EXPECT_EQ(refusal([&] { acc.createManual(ctx, manual({{"43.1", 1, 0}, {"51", 0, 1}}, "Acerto", "2025-12-30")); }),
            "closed: O exercício de 2025 está encerrado. Reabra-o para lançar.");
  const auto manualId = std::find_if(closed.begin(), closed.end(), [](auto& e) { return e.source == "manual"; })->id;
  EXPECT_EQ(refusal([&] { acc.deleteManual(ctx, manualId); }), "closed: O exercício está encerrado.");
  EXPECT_EQ(acc.entries(ctx, 2025), closed);

  acc.reopenYear(ctx, 2025);
  EXPECT_TRUE(acc.closedYears(ctx).empty());
  // Reopening removes only the closing entry; the manual entry can then be deleted, leaving two
  // fewer than while closed.
  EXPECT_EQ(acc.entries(ctx, 2025).size(), closed.size() - 1);
  EXPECT_EQ(refusal([&] { acc.reopenYear(ctx, 2025); }), "invalid_state: O exercício não está encerrado.");
  acc.deleteManual(ctx, manualId);
  EXPECT_EQ(acc.entries(ctx, 2025).size(), closed.size() - 2);
  expectTotalsMatchEntries(2025);
}

TEST_F(Journal, OwnAccounts) {
  // The surrounding spaces are dropped from the code before it is stored.
  EXPECT_EQ(acc.addAccount(ctx, " 62.1 ", "Rendas e alugueres", "62").code, "62.1");
  // Cases: a code outside its parent 62, a code already added, a character other than digits and
  // dots, a parent 99 that is not accepted, and a name of one letter between spaces.
  const std::vector<std::pair<std::array<std::string, 3>, std::string>> cases{
      {{"63.1", "Seguros", "62"}, "validation: O código deve começar por 62."},
      {{"62.1", "Outra", "62"}, "duplicate: Já existe uma conta com este código."},
      {{"62-2", "Outra", "62"}, "validation: O código só pode ter dígitos e pontos, por exemplo 62.1."},
      {{"62.2", "Outra", "99"}, "validation: Escolha a conta de agrupamento."},
      {{"62.2", " x ", "62"}, "validation: Indique a designação da conta."},
  };
  for (const auto& [in, expected] : cases) {
    EXPECT_EQ(refusal([&] { acc.addAccount(ctx, in[0], in[1], in[2]); }), expected) << in[0];
  }
  const auto plan = acc.plan(ctx);
  // Only the first account was added; the refused cases left the plan as it was.
  EXPECT_EQ(plan.size(), baseChart().size() + 1);
  const auto own = std::find_if(plan.begin(), plan.end(), [](auto& a) { return a.code == "62.1"; });
  ASSERT_NE(own, plan.end());
  EXPECT_TRUE(own->custom && own->postable);
  // The plan keeps code order, so 62.1 comes directly before 63.
  EXPECT_EQ((own + 1)->code, "63");  // in code order
  // And it takes entries.
  acc.createManual(ctx, manual({{"62.1", 500, 0}, {"45", 0, 500}}, "Renda de março"));
}

// The VAT report sums what each document added when it was posted; it must say what the
// documents themselves give. Under the cash regime a receipt of this year settling an invoice of
// last year carries that invoice's VAT into the receipt's month.
TEST_F(Journal, VatReportFromThePostedDocuments) {
  auto& tenants = world.services().get<companies::TenantService>();
  auto& docs = world.docs();
  // The expected figures trace as: an invoice of 100'000 in November 2025 with VAT 14'000; an FR
  // of 20'000 (VAT 2'800) and its credit note of 5'000 (VAT 700) in January 2026, leaving 2'100.
  const auto ft = docs.save(ctx, test::input(DocumentType::FT, "2025-11-10", 100'000), true);
  const auto fr = docs.save(ctx, test::input(DocumentType::FR, "2026-01-15", 20'000), true);
  auto nc = test::input(DocumentType::NC, "2026-01-20", 5'000);
  nc.relatedTo = fr.id;
  nc.notes = "Retificação: devolução de parte do serviço";
  docs.save(ctx, nc, true);
  // Half of the invoice's 114'000, so this receipt carries 7'000 of VAT; the clock stands in March
  // here, and forty days later in April for the second half.
  const auto half = docs.registerPayment(ctx, ft.id, 57'000, "Transferência bancária");
  world.clock().advance(std::chrono::days(40));  // into April
  docs.registerPayment(ctx, ft.id, 57'000, "Numerário");

  auto expectAsTheDocumentsSay = [&](int year, bool cash) -> std::vector<VatMonth> {
    const auto all = world.store().read(
        [&](store::Db& db) { return documents::listDocuments(db, "t-kianda", {}, "", 1'000'000); });
    // The expected report is computed from the stored documents alone, with an empty last
    // argument, and compared month by month and rate by rate with what the journal posted.
    const auto expected = vatReport(year, cash, all, {});
    auto got = acc.vat(ctx, year);
    if (got.size() != 12u) {
      ADD_FAILURE() << got.size() << " meses";
      // Twelve empty months keep the callers' indexing in range once a wrong size has been
      // reported.
      return std::vector<VatMonth>(12);
    }
    for (std::size_t m = 0; m < 12; ++m) {
      EXPECT_EQ(got[m].liquidated, expected[m].liquidated) << year << "-" << m + 1 << (cash ? " caixa" : "");
      EXPECT_EQ(got[m].withheld, expected[m].withheld) << year << "-" << m + 1;
      EXPECT_EQ(got[m].rates.size(), expected[m].rates.size()) << year << "-" << m + 1;
      for (std::size_t r = 0; r < std::min(got[m].rates.size(), expected[m].rates.size()); ++r) {
        EXPECT_EQ(got[m].rates[r].base, expected[m].rates[r].base) << year << "-" << m + 1;
        EXPECT_EQ(got[m].rates[r].tax, expected[m].rates[r].tax) << year << "-" << m + 1;
      }
    }
    return got;
  };

  // Accrual: the invoice's VAT in November 2025, the sale less the credit note in January.
  EXPECT_EQ(expectAsTheDocumentsSay(2025, false)[10].liquidated, 14'000);
  EXPECT_EQ(expectAsTheDocumentsSay(2026, false)[0].liquidated, 2'100);

  // The same posted documents are now reported by payment: nothing in November 2025, and the
  // invoice's VAT split over the two receipt months.
  ASSERT_NO_THROW(tenants.update(ctx, "t-kianda", {.cashVat = true}));
  EXPECT_EQ(expectAsTheDocumentsSay(2025, true)[10].liquidated, 0);
  auto cash = expectAsTheDocumentsSay(2026, true);
  EXPECT_EQ(cash[2].liquidated, 7'000);  // the March receipt
  EXPECT_EQ(cash[3].liquidated, 7'000);  // the April one

  // Voiding the March receipt takes its 7'000 out of March and leaves April as it was.
  docs.voidDocument(ctx, half.receipt.id, "Recibo emitido por engano");
  cash = expectAsTheDocumentsSay(2026, true);
  EXPECT_EQ(cash[2].liquidated, 0);
  EXPECT_EQ(cash[3].liquidated, 7'000);
}
