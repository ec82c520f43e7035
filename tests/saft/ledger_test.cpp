// The accounting and integrated kinds: the general ledger's accounts and entries beside (or
// instead of) the invoicing part, from the ledger the page is given.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/saft/fixture.hpp"

namespace nimbora::saft::test {
namespace {

// Absolute paths with the s: prefix on every step; kAccounts selects every Account element, so
// indexing or filtering it reaches a single account of the master files.
constexpr const char* kEntries = "/s:AuditFile/s:GeneralLedgerEntries";
constexpr const char* kAccounts = "/s:AuditFile/s:MasterFiles/s:GeneralLedgerAccounts/s:Account";

// Builds the path to one child of the account whose AccountID is id. For example, account("31.1",
// "GroupingCode") gives ".../s:Account[s:AccountID='31.1']/s:GroupingCode". The id goes inside
// single quotes as it is, so it must not contain one.
std::string account(const std::string& id, const std::string& rest) {
  return std::string(kAccounts) + "[s:AccountID='" + id + "']/s:" + rest;
}

// Each case pairs a kind and the presence of a ledger with the expected TaxAccountingBasis code
// and the parts that must appear. Every built file must also pass the schema check.
TEST(SaftLedger, KindsChooseTheParts) {
  // invoicing expects SourceDocuments and at least one invoicing master file. ledger expects
  // exactly one GeneralLedgerEntries and one GeneralLedgerAccounts element.
  struct Case {
    SaftKind kind;
    bool withLedger;
    std::string basis;
    bool invoicing, ledger;
  } cases[] = {
      {SaftKind::invoicing, true, "F", true, false},
      {SaftKind::accounting, true, "C", false, true},
      {SaftKind::integrated, true, "I", true, true},
      // Without a ledger both come out as an invoicing file, with the warning.
      {SaftKind::accounting, false, "F", true, false},
      {SaftKind::integrated, false, "F", true, false},
  };
  for (const auto& c : cases) {
    // A fresh ledger is made on every pass; the cases without a ledger hand buildFixture a null
    // pointer instead of its address.
    auto ledger = fixtureLedger();
    const Built b = buildFixture(c.kind, c.withLedger ? &ledger : nullptr);
    // Labels any failure with the kind's code and the ledger's presence, since all five cases
    // share one test.
    SCOPED_TRACE(std::string(kindCode(c.kind)) + (c.withLedger ? " with ledger" : " without ledger"));
    EXPECT_EQ(schemaErrors(b.xml), "");
    const XPath x(b.xml);
    EXPECT_EQ(x.text("/s:AuditFile/s:Header/s:TaxAccountingBasis"), c.basis);
    EXPECT_EQ(x.number("count(/s:AuditFile/s:SourceDocuments)"), c.invoicing ? 1 : 0);
    // The union joined with "> 0" is a boolean, which number() turns into 1 or 0. It checks that
    // any of the four invoicing master files exists, not that all of them do.
    EXPECT_EQ(x.number("count(/s:AuditFile/s:MasterFiles/s:Customer | /s:AuditFile/s:MasterFiles/s:Supplier | "
                       "/s:AuditFile/s:MasterFiles/s:Product | /s:AuditFile/s:MasterFiles/s:TaxTable) > 0"),
              c.invoicing ? 1 : 0);
    EXPECT_EQ(x.number(std::string("count(") + kEntries + ")"), c.ledger ? 1 : 0);
    EXPECT_EQ(x.number("count(/s:AuditFile/s:MasterFiles/s:GeneralLedgerAccounts)"), c.ledger ? 1 : 0);
    // The warning is matched as its whole text, so a reworded message fails here.
    const bool warned = std::find(b.result.warnings.begin(), b.result.warnings.end(),
                                  "Sem razão geral: o ficheiro leva só a faturação.") != b.result.warnings.end();
    // Only a ledger-bearing kind asked for without a ledger warns; the invoicing case, which is
    // given a ledger, must not warn.
    EXPECT_EQ(warned, c.kind != SaftKind::invoicing && !c.withLedger);
  }
}

TEST(SaftLedger, EntriesTotalsAndAccountsAddUp) {
  auto ledger = fixtureLedger();
  const Built b = buildFixture(SaftKind::accounting, &ledger);
  const XPath x(b.xml);
  // The entry with only a debit is left out, with its warning.
  EXPECT_EQ(b.result.warnings,
            std::vector<std::string>{"Lançamento 2026/0004 sem débito e crédito: não consta do SAF-T."});
  // The dropped entry 2026/0004 is counted neither in NumberOfEntries nor among the Transaction
  // elements: four of each.
  EXPECT_EQ(x.text(std::string(kEntries) + "/s:NumberOfEntries"), "4");
  EXPECT_EQ(x.number(std::string("count(") + kEntries + "/s:Journal/s:Transaction)"), 4);
  // The control totals are compared with the sums of their lines within 0.001, because number()
  // reads the decimal texts as doubles. The exact text of the debit total is then pinned below.
  EXPECT_NEAR(x.number(std::string(kEntries) + "/s:TotalDebit"),
              x.number(std::string("sum(") + kEntries + "//s:DebitLine/s:DebitAmount)"), 0.001);
  EXPECT_NEAR(x.number(std::string(kEntries) + "/s:TotalCredit"),
              x.number(std::string("sum(") + kEntries + "//s:CreditLine/s:CreditAmount)"), 0.001);
  EXPECT_EQ(x.text(std::string(kEntries) + "/s:TotalDebit"), "55407.80");
  // Journals in order of first appearance, entries in order within each; debit lines first.
  EXPECT_EQ(x.texts(std::string(kEntries) + "/s:Journal/s:JournalID"), (std::vector<std::string>{"ABE", "VEN", "CXB"}));
  EXPECT_EQ(x.texts(std::string(kEntries) + "/s:Journal/s:Description"),
            (std::vector<std::string>{"Abertura", "Vendas", "Caixa e bancos"}));
  const std::string ven = std::string(kEntries) + "/s:Journal[s:JournalID='VEN']/s:Transaction";
  // A TransactionID is the date, the journal ID and the entry's number joined by spaces, e.g.
  // "2026-03-02 VEN 2026/0002".
  EXPECT_EQ(x.texts(ven + "/s:TransactionID"),
            (std::vector<std::string>{"2026-03-02 VEN 2026/0002", "2026-03-21 VEN 2026/0005"}));
  // The second archival number equals the entry number at the end of its TransactionID; the first
  // does not.
  EXPECT_EQ(x.texts(ven + "/s:DocArchivalNumber"), (std::vector<std::string>{"FTA2026/1", "2026/0005"}));
  // The description holds & and ª and is read back unescaped, so the XML escaping must round-trip.
  EXPECT_EQ(x.text(ven + "[2]/s:Description"), "Venda & C.ª");
  // The wildcard takes debit and credit lines alike, in file order, so this list is the written
  // order of the lines.
  EXPECT_EQ(x.texts(ven + "[1]/s:Lines/*/s:RecordID"), (std::vector<std::string>{"R3", "R4", "R5"}));
  EXPECT_EQ(x.text(ven + "[1]/s:Lines/*[1]/s:AccountID"), "31.1");
  EXPECT_EQ(x.text(ven + "[1]/s:SourceID"), "sistema");
  // The period is the month number with no leading zero: "3" for March.
  EXPECT_EQ(x.text(ven + "[1]/s:Period"), "3");
  EXPECT_EQ(x.text(std::string(kEntries) + "/s:Journal[s:JournalID='ABE']/s:Transaction/s:SourceID"), "manual");
  // Balances: closing over every entry, opening over ABE; the sign picks the side.
  EXPECT_EQ(x.text(account("43.1", "OpeningDebitBalance")), "5000.00");
  EXPECT_EQ(x.text(account("43.1", "ClosingDebitBalance")), "55010.00");
  EXPECT_EQ(x.text(account("31.1", "OpeningCreditBalance")), "5000.00");
  EXPECT_EQ(x.text(account("31.1", "ClosingCreditBalance")), "54592.20");
  // An account whose balance is on the credit side still writes its debit side, as 0.00, rather
  // than leaving it out.
  EXPECT_EQ(x.text(account("31.1", "ClosingDebitBalance")), "0.00");
  EXPECT_EQ(x.text(account("71", "ClosingCreditBalance")), "407.80");
  // Categories: GR without parent, GM for a postable leaf, GA otherwise; the parent's code.
  EXPECT_EQ(x.texts(std::string(kAccounts) + "/s:GroupingCategory"),
            (std::vector<std::string>{"GR", "GA", "GM", "GR", "GA", "GM", "GR", "GM"}));
  EXPECT_EQ(x.text(account("31.1", "GroupingCode")), "31");
  // A root account has no parent, so its GroupingCode reads as empty text.
  EXPECT_EQ(x.text(account("3", "GroupingCode")), "");
  // The counts agree with the file: four transactions without the dropped entry, and eight
  // accounts as listed above.
  EXPECT_EQ(b.result.counts.transactions, 4u);
  EXPECT_EQ(b.result.counts.ledgerAccounts, 8u);
}

}  // namespace
}  // namespace nimbora::saft::test
