// The posting rules as a table: each document type, receipts with withholdings, purchases with
// and without VAT, foreign currency and voids, with the lines they must give.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "client/accounting/accounting.hpp"

using namespace nimbora;
using namespace nimbora::accounting;
using documents::Document;
using documents::DocumentStatus;
using documents::DocumentType;

namespace {

// Builds one document line. A zero rate gets an exemption code, and the service flag gives it an
// item id and the service kind, which sends its net to 72 instead of 71.
documents::DocumentLine line(double qty, double price, double rate = 14, bool service = false) {
  documents::DocumentLine l;
  l.id = "l";
  l.description = "Artigo";
  l.quantity = qty;
  l.unitPrice = price;
  l.taxRate = rate;
  if (rate == 0) l.exemptionCode = "M10";
  if (service) {
    l.itemId = "svc";
    l.kind = documents::LineKind::service;
  }
  return l;
}

// Builds a pending document with a fixed date and number. Net, tax and total come from
// computeTotals, and the payment method is set only when one is given.
Document doc(DocumentType type, std::vector<documents::DocumentLine> lines, std::string method = "") {
  Document d;
  d.id = "d1";
  d.type = type;
  d.status = DocumentStatus::pending;
  d.customerName = "Cliente A";
  d.issueDate = "2026-03-02";
  d.fullNumber = "XX 1";
  d.lines = std::move(lines);
  const auto t = documents::computeTotals(d.lines, 0, 0);
  d.net = t.net;
  d.tax = t.tax;
  d.total = t.total;
  if (!method.empty()) d.paymentMethod = method;
  return d;
}

// "VEN: 31.1 D 114000 | 71 C 100000" for every entry, one per line of text.
std::string show(const std::vector<JournalEntry>& entries) {
  std::ostringstream out;
  for (const auto& e : entries) {
    out << e.journal << ":";
    for (const auto& l : e.lines) {
      // The side is chosen by debit > 0, so a line with both amounts zero prints as C 0.00.
      out << " " << l.account << (l.debit > 0 ? " D " : " C ") << std::fixed;
      out.precision(2);
      out << (l.debit > 0 ? l.debit : l.credit);
    }
    out << "\n";
  }
  return out.str();
}

}  // namespace

TEST(PostingRules, DocumentsByType) {
  Document fa = doc(DocumentType::FA, {line(1, 5000)});
  fa.id = "fa";
  // Only the id "fa" resolves to a document, and it is the FA above. Every other lookup yields
  // nullptr.
  auto relatedLookup = [&](std::string_view id) -> const Document* { return id == "fa" ? &fa : nullptr; };

  struct Case {
    std::string name;
    Document d;
    std::string expected;
  };
  std::vector<Case> cases;
  // 100 000 net at 14 % gives 14 000 VAT credited to 34.5.3 and 114 000 debited to 31.1.
  cases.push_back({"FT 100 000 at 14 %", doc(DocumentType::FT, {line(1, 100'000)}),
                   "VEN: 31.1 D 114000.00 71 C 100000.00 34.5.3 C 14000.00\n"});
  cases.push_back({"ND as a sale", doc(DocumentType::ND, {line(2, 500)}),
                   "VEN: 31.1 D 1140.00 71 C 1000.00 34.5.3 C 140.00\n"});
  // Service 1 000 at 14 % plus goods 3 000 at 0 % gives VAT 140 and a total of 4 140. The net goes
  // to 72 and 71 by line kind.
  cases.push_back({"services to 72, goods to 71",
                   doc(DocumentType::FG, {line(1, 1000, 14, true), line(1, 3000, 0)}),
                   "VEN: 31.1 D 4140.00 72 C 1000.00 71 C 3000.00 34.5.3 C 140.00\n"});
  // The payment method picks the debit account in place of 31.1: cash to 45, transfer to 43.1.
  cases.push_back({"FR in cash", doc(DocumentType::FR, {line(1, 1000)}, "Numerário"),
                   "VEN: 45 D 1140.00 71 C 1000.00 34.5.3 C 140.00\n"});
  cases.push_back({"TV by transfer", doc(DocumentType::TV, {line(1, 1000)}, "Transferência bancária"),
                   "VEN: 43.1 D 1140.00 71 C 1000.00 34.5.3 C 140.00\n"});
  // A credit note mirrors a sale: 31.1 is credited and revenue and VAT are debited. 10 000 at 14 %
  // gives 1 400.
  cases.push_back({"NC of 11 400", doc(DocumentType::NC, {line(1, 10'000)}),
                   "VEN: 31.1 C 11400.00 71 D 10000.00 34.5.3 D 1400.00\n"});
  // An NC whose relatedTo resolves to the FA yields no entry at all.
  Document advance = doc(DocumentType::NC, {line(1, 5000)});
  advance.relatedTo = "fa";
  cases.push_back({"NC correcting an FA", advance, ""});
  // An RG moves 114 000 from 31.1 to the account its payment method names. It has a single line at
  // rate 0, so no VAT line appears.
  Document rg = doc(DocumentType::RG, {line(1, 114'000, 0)}, "Transferência bancária");
  cases.push_back({"RG by transfer", rg, "CXB: 43.1 D 114000.00 31.1 C 114000.00\n"});
  // The method is written in capitals here and still maps to 45, like Numerário in the FR case.
  rg.paymentMethod = "NUMERÁRIO";
  cases.push_back({"RG in cash", rg, "CXB: 45 D 114000.00 31.1 C 114000.00\n"});
  Document usd = doc(DocumentType::FT, {line(1, 100)});
  usd.currency = "USD";
  usd.exchangeRate = 850;
  // Amounts are converted at the exchange rate: 100 × 850 = 85 000 net, 14 % gives 11 900 VAT, and
  // the total is 96 900.
  cases.push_back({"USD at 850", usd, "VEN: 31.1 D 96900.00 71 C 85000.00 34.5.3 C 11900.00\n"});
  Document voided = doc(DocumentType::FT, {line(1, 1000)});
  voided.status = DocumentStatus::void_;
  cases.push_back({"voided", voided, ""});
  Document draft = doc(DocumentType::FT, {line(1, 1000)});
  draft.status = DocumentStatus::draft;
  cases.push_back({"draft", draft, ""});
  // None of these types produces an entry, even while pending.
  for (auto t : {DocumentType::FA, DocumentType::AC, DocumentType::PP, DocumentType::OR, DocumentType::GR,
                 DocumentType::GT}) {
    cases.push_back({"no entry for " + std::string(documents::codeOf(t)), doc(t, {line(1, 1000)}), ""});
  }
  Document stamped = doc(DocumentType::FT, {line(1, 1000)});
  // The stamp tax is added after doc() computed the totals, so the total is recomputed. On 1 000
  // net it adds 10.00, posted to 34.8, and the customer debit becomes 1 150.
  stamped.lines[0].extraTaxes = std::vector<documents::ExtraTax>{{documents::ExtraTaxType::IS, {}, {}, 1.0, {}, {}}};
  const auto st = documents::computeTotals(stamped.lines, 0, 0);
  stamped.total = st.total;
  cases.push_back({"stamp duty to 34.8", stamped, "VEN: 31.1 D 1150.00 71 C 1000.00 34.5.3 C 140.00 34.8 C 10.00\n"});

  for (const auto& c : cases) {
    const auto entries = documentEntries(c.d, relatedLookup);
    EXPECT_EQ(show(entries), c.expected) << c.name;
    // Every entry produced must balance and carry the document's number, id and issue date.
    for (const auto& e : entries) {
      EXPECT_TRUE(isBalancedEntry(e)) << c.name;
      EXPECT_EQ(e.reference, c.d.fullNumber) << c.name;
      EXPECT_EQ(e.docId, c.d.id) << c.name;
      EXPECT_EQ(e.date, c.d.issueDate) << c.name;
    }
  }
}

TEST(PostingRules, WithholdingsGiveASecondCashEntry) {
  // FR for services of 100 000 with income tax withheld at 6.5 %.
  Document fr = doc(DocumentType::FR, {line(1, 100'000, 14, true)}, "Transferência bancária");
  // With 6.5 % on 100 000 net, 6 500 is withheld. It becomes a second CXB entry that moves it from
  // 43.1, the account the transfer was debited to, into 34.1.
  fr.withholdingRate = 6.5;
  fr.withholdingType = "II";
  auto entries = documentEntries(fr, [](std::string_view) { return nullptr; });
  EXPECT_EQ(show(entries),
            "VEN: 43.1 D 114000.00 72 C 100000.00 34.5.3 C 14000.00\n"
            "CXB: 34.1 D 6500.00 43.1 C 6500.00\n");
  EXPECT_EQ(entries[1].description, "Retenção na fonte sofrida (Cliente A)");

  // A receipt carrying captivated VAT and income tax, paid in cash.
  Document rc = doc(DocumentType::RC, {line(1, 50'000, 0)}, "Numerário");
  // The IVA withholding of 3 500 goes to 34.5.8 and the II of 1 625 to 34.1. Together they are
  // credited as 5 125 to 45, the cash account.
  rc.withholdings = std::vector<documents::WithholdingEntry>{{"IVA", "IVA cativo", 3500}, {"II", "II", 1625}};
  entries = documentEntries(rc, [](std::string_view) { return nullptr; });
  EXPECT_EQ(show(entries),
            "CXB: 45 D 50000.00 31.1 C 50000.00\n"
            "CXB: 34.5.8 D 3500.00 34.1 D 1625.00 45 C 5125.00\n");
}

TEST(PostingRules, PaymentsWithoutReceipt) {
  Document ft = doc(DocumentType::FT, {line(1, 100'000)}, "Numerário");
  // The FT is fully paid at 114 000. The first receipt covers 40 000 of it through its receipt
  // sources.
  ft.paid = 114'000;
  Document receipt = doc(DocumentType::RG, {line(1, 40'000, 0)});
  receipt.receiptSources = std::vector<documents::ReceiptSource>{{"d1", 40'000}};
  Document whole = doc(DocumentType::RG, {line(1, 74'000, 0)});
  whole.relatedTo = "d1";
  Document voidedReceipt = receipt;
  voidedReceipt.status = DocumentStatus::void_;

  // The voided receipt is ignored, so 114 000 − 40 000 = 74 000 is still unreceipted and posted
  // from 31.1 to 45.
  auto open = unreceiptedPayment(ft, {receipt, voidedReceipt});
  ASSERT_TRUE(open);
  EXPECT_EQ(show({*open}), "CXB: 45 D 74000.00 31.1 C 74000.00\n");
  // A receipt related to the FT through relatedTo counts as well. With it the 114 000 is covered
  // and no entry is left.
  EXPECT_FALSE(unreceiptedPayment(ft, {receipt, whole}));
  ft.status = DocumentStatus::void_;
  // A voided FT yields no open-payment entry even with no receipts.
  EXPECT_FALSE(unreceiptedPayment(ft, {}));
}

TEST(PostingRules, Purchases) {
  purchases::Purchase p;
  p.id = "p-1";
  p.supplierName = "Fornecedor B";
  p.reference = "FT 9/1";
  p.issueDate = "2026-02-10";
  // The line with an item id posts to 26. The line without one posts to 62. VAT goes to 34.5.2,
  // and the supplier total is credited to 32.1.
  p.lines = {{"a", "item-1", "Cimento", 1, 30'000, 14}, {"b", {}, "Transporte", 1, 20'000, 14}};
  p.net = 50'000;
  p.tax = 7'000;
  p.total = 57'000;
  struct Case {
    std::string name;
    purchases::Purchase p;
    std::string expected;
  };
  std::vector<Case> cases;
  cases.push_back({"goods and services", p, "COM: 26 D 30000.00 62 D 20000.00 34.5.2 D 7000.00 32.1 C 57000.00\n"});
  auto paid = p;
  paid.status = purchases::PurchaseStatus::paid;
  paid.paidAt = "2026-03-01";
  paid.paymentMethod = "Numerário";
  cases.push_back({"paid in cash", paid,
                   "COM: 26 D 30000.00 62 D 20000.00 34.5.2 D 7000.00 32.1 C 57000.00\n"
                   "CXB: 32.1 D 57000.00 45 C 57000.00\n"});
  auto exemptGoods = p;
  // This line has no item id yet posts to 26. With zero tax, no 34.5.2 line appears.
  exemptGoods.lines = {{"a", {}, "Mercadoria diversa", 2, 5'000, 0}};
  exemptGoods.net = 10'000;
  exemptGoods.tax = 0;
  exemptGoods.total = 10'000;
  cases.push_back({"exempt, goods by description", exemptGoods, "COM: 26 D 10000.00 32.1 C 10000.00\n"});
  auto voided = paid;
  voided.status = purchases::PurchaseStatus::void_;
  cases.push_back({"voided", voided, ""});
  for (const auto& c : cases) {
    const auto entries = purchaseEntries(c.p);
    EXPECT_EQ(show(entries), c.expected) << c.name;
    for (const auto& e : entries) EXPECT_TRUE(isBalancedEntry(e)) << c.name;
  }
  EXPECT_EQ(purchaseEntries(paid)[1].date, "2026-03-01");
}

TEST(AccountingRules, CodesOrderAndBalance) {
  // Codes compare segment by segment as numbers: a code sorts before its own extensions, 5 < 8 in
  // the second segment, and 9 < 10 is not compared as text.
  EXPECT_LT(compareAccountCodes("31", "31.1"), 0);
  EXPECT_LT(compareAccountCodes("34.5.8", "34.8"), 0);
  EXPECT_LT(compareAccountCodes("9", "10"), 0);
  EXPECT_EQ(compareAccountCodes("62.1", "62.1"), 0);

  JournalEntry e;
  // The floating-point sum 0.1 + 0.2 is not exactly 0.3, but the comparison is made to the cent.
  e.lines = {{"43.1", 0.1, 0}, {"43.1", 0.2, 0}, {"51", 0, 0.3}};
  EXPECT_TRUE(isBalancedEntry(e));  // 0.1 + 0.2 is 0.30 to the cent
  // Lines that are all zero do not count as a balanced entry, even though their sides are equal.
  e.lines = {{"43.1", 0, 0}, {"51", 0, 0}};
  EXPECT_FALSE(isBalancedEntry(e));
}

TEST(AccountingRules, ClosingMovesRevenueAndCostsTo88) {
  JournalEntry sale;
  sale.lines = {{"31.1", 100'000, 0}, {"71", 0, 100'000}};
  JournalEntry cost;
  cost.lines = {{"62", 40'000, 0}, {"43.1", 0, 40'000}};
  // Revenue 71 of 100 000 is debited to clear it, cost 62 of 40 000 is credited, and the 60 000
  // difference is credited to 88. The entry is dated the last day of the year with id enc-<year>.
  auto closing = closingEntry(2025, {sale, cost});
  EXPECT_EQ(show({closing}), "ENC: 62 C 40000.00 71 D 100000.00 88 C 60000.00\n");
  EXPECT_EQ(closing.date, "2025-12-31");
  EXPECT_EQ(closing.id, "enc-2025");

  JournalEntry loss;
  loss.lines = {{"63", 90'000, 0}, {"43.1", 0, 90'000}};
  // With a cost of 90 000, only 10 000 reaches 88. With costs alone, 88 takes a debit of 40 000.
  EXPECT_EQ(show({closingEntry(2025, {sale, loss})}), "ENC: 63 C 90000.00 71 D 100000.00 88 C 10000.00\n");
  EXPECT_EQ(show({closingEntry(2025, {cost})}), "ENC: 62 C 40000.00 88 D 40000.00\n");
  try {
    // A year with neither revenue nor costs throws an AppError instead of producing an empty
    // closing entry.
    closingEntry(2025, {});
    FAIL();
  } catch (const core::AppError& e) {
    EXPECT_EQ(e.message(), "Não há proveitos nem custos para apurar neste exercício.");
  }
}

TEST(Reports, LedgerTrialBalanceAndStatements) {
  JournalEntry a;
  a.number = "DIV 2026/0001";
  a.lines = {{"43.1", 1'000, 0}, {"51", 0, 1'000}};
  JournalEntry b;
  b.number = "DIV 2026/0002";
  b.lines = {{"51", 1'000, 0}, {"18", 0, 500}, {"43.1", 0, 500}};
  JournalEntry c;
  c.lines = {{"31.1", 100'000, 0}, {"71", 0, 100'000}, {"62", 40'000, 0}, {"31.1", 0, 40'000}};
  const std::vector<JournalEntry> entries{a, b, c};

  // 43.1 is debited 1 000 in entry a and credited 500 in entry b, so its second ledger line stands
  // at 500. Entry c never touches the account.
  const auto ledger = accountLedger(entries, "43.1");
  ASSERT_EQ(ledger.size(), 2u);
  EXPECT_EQ(ledger[1].balance, 500);
  EXPECT_EQ(ledger[1].number, "DIV 2026/0002");

  const auto chart = baseChart();
  const auto totals = accountTotals(entries);
  const auto trial = trialBalance(totals, chart);
  const auto row51 = std::find_if(trial.begin(), trial.end(), [](const TrialRow& r) { return r.account == "51"; });
  ASSERT_NE(row51, trial.end());
  // 51 has 1 000 on each side. It is still listed in the trial balance, but with no balance on
  // either side.
  EXPECT_EQ(row51->debtor, 0);  // 1 000 each side: listed, no balance
  EXPECT_EQ(row51->creditor, 0);
  // The trial balance is ordered by account code, so 18 comes first.
  EXPECT_EQ(trial.front().account, "18");

  const auto s = financialStatements(totals, chart);
  ASSERT_EQ(s.liabilities.size(), 1u);
  EXPECT_EQ(s.liabilities[0].account, "18");  // class 1 in credit
  EXPECT_EQ(s.liabilities[0].value, 500);
  EXPECT_TRUE(s.equity.empty());  // 51 nets to 0
  // The result is revenue 100 000 less cost 40 000, and it is all of equity while 51 nets to zero.
  EXPECT_EQ(s.result, 60'000);
  EXPECT_EQ(s.totalEquity, 60'000);
  EXPECT_TRUE(s.balanced);

  // After closing the result sits on 88 and the sheet still balances.
  auto withClosing = entries;
  // The closing entry moves the result onto 88. The result line then drops to 0 while total equity
  // stays at 60 000.
  withClosing.push_back(closingEntry(2026, entries));
  const auto closed = financialStatements(accountTotals(withClosing), chart);
  EXPECT_EQ(closed.result, 0);
  ASSERT_EQ(closed.equity.size(), 1u);
  EXPECT_EQ(closed.equity[0].account, "88");
  EXPECT_EQ(closed.totalEquity, 60'000);
  EXPECT_TRUE(closed.balanced);
}

TEST(Reports, VatSettlement) {
  Document ft = doc(DocumentType::FT, {line(1, 100'000)});
  ft.id = "ft";
  ft.issueDate = "2026-03-10";
  Document nc = doc(DocumentType::NC, {line(1, 10'000)});
  nc.id = "nc";
  nc.issueDate = "2026-03-20";
  Document r1 = doc(DocumentType::RC, {line(1, 57'000, 0)});
  r1.id = "r1";
  r1.issueDate = "2026-04-02";
  r1.receiptSources = std::vector<documents::ReceiptSource>{{"ft", 57'000}};
  Document r2 = r1;
  r2.id = "r2";
  r2.issueDate = "2026-05-02";
  purchases::Purchase p;
  p.issueDate = "2026-06-01";
  p.tax = 7'000;
  const std::vector<Document> docs{ft, nc, r1, r2};

  const auto accrual = vatReport(2026, false, docs, {p});
  // Reports are indexed by month from 0, so index 2 is March. There the FT's 14 000 less the NC's
  // 1 400 gives 12 600, on a base of 100 000 − 10 000 = 90 000.
  EXPECT_EQ(accrual[2].liquidated, 12'600);  // 14 000 less the credit note's 1 400
  ASSERT_EQ(accrual[2].rates.size(), 1u);
  EXPECT_EQ(accrual[2].rates[0].base, 90'000);
  EXPECT_EQ(accrual[3].liquidated, 0);
  // The purchase dated in June gives deductible VAT in month 5 and a balance of −7 000 there.
  EXPECT_EQ(accrual[5].deductible, 7'000);
  EXPECT_EQ(accrual[5].balance, -7'000);

  // Under the cash regime the FT's VAT follows its receipts, half each month.
  const auto cash = vatReport(2026, true, docs, {p});
  // Under the cash regime only the NC's −1 400 falls in March. Each 57 000 receipt is half of 114
  // 000, so it carries half of the 14 000 VAT into April and May.
  EXPECT_EQ(cash[2].liquidated, -1'400);
  EXPECT_EQ(cash[3].liquidated, 7'000);
  EXPECT_EQ(cash[4].liquidated, 7'000);
}
