#pragma once
// The general ledger of a company: the base chart and its own accounts, journal entries (derived
// from documents, receipts and purchases, manual ones of the miscellaneous journal, and the
// year-closing entry), and the pure rules that make and check them. Amounts are kwanza doubles
// rounded to cents; the store keeps them as whole cents so that sums are exact.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/documents/document.hpp"
#include "client/purchases/purchases.hpp"

namespace nimbora::accounting {

struct ChartAccount {
  std::string code;  // digits and dots, "34.5.3"
  std::string name;
  std::optional<std::string> parent;
  bool postable = false;
  bool custom = false;
  bool operator==(const ChartAccount&) const = default;
};

// The base chart in code order.
const std::vector<ChartAccount>& baseChart();

struct EntryLine {
  std::string account;
  double debit = 0;
  double credit = 0;
  bool operator==(const EntryLine&) const = default;
};

// ABE opening, VEN sales, COM purchases, CXB cash and banks, DIV miscellaneous, ENC closing.
inline constexpr std::string_view kJournals[] = {"ABE", "VEN", "COM", "CXB", "DIV", "ENC"};

struct JournalEntry {
  std::string id;
  std::string date;  // yyyy-mm-dd
  std::string journal;
  std::string number;  // "VEN 2026/0007", given when the year's entries are read
  std::string description;
  std::optional<std::string> reference;
  std::optional<std::string> docId;
  std::vector<EntryLine> lines;
  std::string source = "auto";  // auto, manual or closing
  bool operator==(const JournalEntry&) const = default;
};

// ---- Rules ----

// Dot parts compared as numbers, a missing part as -1: "31" < "31.1", "34.5.8" < "34.8".
int compareAccountCodes(std::string_view a, std::string_view b);
bool accountCodeLess(std::string_view a, std::string_view b);
double round2(double v);
double debitTotal(const JournalEntry& e);
double creditTotal(const JournalEntry& e);
bool isBalancedEntry(const JournalEntry& e);
// "45" when the method names cash ("numer", any case), else "43.1".
std::string paymentAccount(std::string_view method);
// "34.5.8" for captivated VAT (IVA), "34.1" for every other withholding.
std::string withholdingAccount(std::string_view type);

// The document a credit note relates to, by id (null when unknown).
using DocumentLookup = std::function<const documents::Document*(std::string_view id)>;

// Entries of one document as issued (none for drafts, voided documents and types that do not
// post): the sale, credit note or receipt and its withholding entry.
std::vector<JournalEntry> documentEntries(const documents::Document& doc, const DocumentLookup& related);
// What was paid on an invoice and no receipt covers; `receipts` are the live receipts that
// settle it or relate to it.
std::optional<JournalEntry> unreceiptedPayment(const documents::Document& doc,
                                               const std::vector<documents::Document>& receipts);
// The purchase and its payment.
std::vector<JournalEntry> purchaseEntries(const purchases::Purchase& p);

// The closing entry of `year` from the year's entries (closing ones are skipped); AppError
// validation when there is nothing to close.
JournalEntry closingEntry(int year, const std::vector<JournalEntry>& entries);

struct ManualInput {
  std::string date;
  std::string description;
  std::string reference;
  std::vector<EntryLine> lines;
};
// The entry as it will be stored (id and number left empty), or AppError with the first rule
// broken. `closedYears` and `chart` are the company's.
JournalEntry checkedManualEntry(const ManualInput& in, const std::vector<int>& closedYears,
                                const std::vector<ChartAccount>& chart);
// The new own account, or AppError.
ChartAccount checkedNewAccount(std::string_view code, std::string_view name, std::string_view parent,
                               const std::vector<ChartAccount>& chart);

// Numbers a year's entries in place, per journal in their order: "{journal} {year}/0001".
void numberEntries(std::vector<JournalEntry>& entries, int year);

// ---- Reports ----

struct AccountTotal {
  std::string account;
  double debit = 0;
  double credit = 0;
  double balance() const { return round2(debit - credit); }
};
// By account in code order.
std::vector<AccountTotal> accountTotals(const std::vector<JournalEntry>& entries, bool includeClosing = true);

struct TrialRow {
  std::string account;
  std::string name;
  double debit = 0, credit = 0, debtor = 0, creditor = 0;
};
std::vector<TrialRow> trialBalance(const std::vector<AccountTotal>& totals, const std::vector<ChartAccount>& chart);

struct LedgerLine {
  std::string date, number, description;
  double debit = 0, credit = 0, balance = 0;
};
std::vector<LedgerLine> accountLedger(const std::vector<JournalEntry>& entries, std::string_view account);

struct LedgerPage {
  std::vector<LedgerLine> lines;  // balances run on from `opening`
  long long total = 0;           // lines of the account in the year
  double opening = 0;            // the balance before the page's first line
};

struct JournalQuery {
  int year = 0;
  std::string journal;  // empty: every journal
  std::string search;   // number, description or reference, any case
  long offset = 0;
  long limit = 50;
};
struct JournalPage {
  std::vector<JournalEntry> entries;  // newest first, numbered
  long long total = 0;                // entries matching the query
};

struct MonthTotal {
  int month = 0;
  AccountTotal total;
};

struct StatementRow {
  std::string account;
  std::string name;
  double value = 0;
};
struct Statements {
  std::vector<StatementRow> assets, liabilities, equity, revenue, costs;
  double totalAssets = 0, totalLiabilities = 0, totalEquity = 0, totalRevenue = 0, totalCosts = 0;
  double result = 0;
  bool balanced = false;
};
Statements financialStatements(const std::vector<AccountTotal>& totals, const std::vector<ChartAccount>& chart);

struct VatRate {
  double rate = 0, base = 0, tax = 0;
};
struct VatMonth {
  int month = 0;
  std::vector<VatRate> rates;  // highest rate first
  double liquidated = 0, deductible = 0, withheld = 0, balance = 0;
};
// What one document adds to the VAT settlement, by rate (unrounded), dated when it counts: its own
// sale (deferred under the cash regime for FT, ND, FG and GF), what a receipt settles of such
// invoices (counted under the cash regime only), and the VAT customers withheld. `lookup` finds
// the documents it relates to and settles. The journal keeps these per document (vat_facts).
enum class VatKind : int { sale = 0, deferredSale = 1, settlement = 2, withheld = 3 };
struct VatFact {
  VatKind kind = VatKind::sale;
  std::string date;       // yyyy-mm-dd
  std::string settledId;  // settlement: the invoice
  double rate = 0, base = 0, tax = 0;  // withheld: the amount in tax
};
std::vector<VatFact> vatFacts(const documents::Document& d, const DocumentLookup& lookup);
// Whether a sale or settlement fact counts under the company's regime.
bool vatFactCounts(VatKind kind, bool cashVat);
// Sums of a year's facts and purchases by month, and the twelve months they make.
struct VatSums {
  enum class Kind { rate, withheld, deductible } kind = Kind::rate;
  int month = 0;
  double rate = 0, base = 0, tax = 0;
};
std::vector<VatMonth> vatMonths(const std::vector<VatSums>& sums);
// The twelve months of `year` from the company's documents and purchases.
std::vector<VatMonth> vatReport(int year, bool cashVat, const std::vector<documents::Document>& docs,
                                const std::vector<purchases::Purchase>& purchases);

// ---- Demo ----

// The opening entry a new demo company starts its year with.
JournalEntry demoOpeningEntry(int year);

}  // namespace nimbora::accounting
