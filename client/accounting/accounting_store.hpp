#pragma once
// The ledger's tables. Entries are written when what they come from changes (a document issued,
// paid or voided, a purchase registered, paid or voided; a manual entry; a closing) and read as
// stored. Every function runs inside the caller's transaction on one company's rows.
//
// Order of entries: by date, then automatic entries of documents, payments without receipt and
// purchases, then manual and closing ones; within each, by when their source was created.
// `journal_totals` keeps each account's sums per year as lines are written, so the trial
// balance of a year reads a few rows however many lines the year has.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/accounting/accounting.hpp"
#include "client/store/store.hpp"

namespace nimbora::accounting {

const store::MigrationSet& accountingSchema();

// The base chart and the company's own accounts, in code order.
std::vector<ChartAccount> loadChart(store::Db& db, const std::string& tenantId);
void insertOwnAccount(store::Db& db, const std::string& tenantId, const ChartAccount& account);

// Entries dated from `from` to `to` (inclusive, yyyy-mm-dd) in journal order, with their lines,
// not numbered.
std::vector<JournalEntry> loadEntries(store::Db& db, const std::string& tenantId, const std::string& from,
                                      const std::string& to);
// The entries of a year in journal order, numbered per journal.
std::vector<JournalEntry> yearEntries(store::Db& db, const std::string& tenantId, int year);
std::optional<JournalEntry> findEntry(store::Db& db, const std::string& tenantId, const std::string& id);
// Stored entries (manual, opening, closing).
void insertStoredEntry(store::Db& db, const std::string& tenantId, const JournalEntry& entry);
void deleteEntry(store::Db& db, const std::string& tenantId, const std::string& id);
bool entryExists(store::Db& db, const std::string& tenantId, const std::string& id);

// Each account's sums over a year's entries, closing ones left out unless asked, in code order.
std::vector<AccountTotal> yearTotals(store::Db& db, const std::string& tenantId, int year, bool includeClosing);

// Pages without reading the year: entries newest first with their stored numbers, a ledger
// page with the balance before it summed in SQL.
JournalPage pageJournal(store::Db& db, const std::string& tenantId, const JournalQuery& query);
LedgerPage pageLedger(store::Db& db, const std::string& tenantId, int year, const std::string& account, long offset,
                      long limit);
// The whole ledger of an account, one line at a time (for the files).
void eachLedgerLine(store::Db& db, const std::string& tenantId, int year, const std::string& account,
                    const std::function<void(const LedgerLine&)>& f);
std::vector<MonthTotal> monthTotals(store::Db& db, const std::string& tenantId, int year, bool includeClosing);
long long unbalancedEntries(store::Db& db, const std::string& tenantId, int year);
long long entryCount(store::Db& db, const std::string& tenantId, int year);

// Numbers are kept with the entries. A change marks its journal's year from its date on
// (`journal_numbering`); numberPending renumbers what is marked, continuing from the last entry
// before the mark, so an entry added at the end of the year costs one row.
bool numberingPending(store::Db& db, const std::string& tenantId);
void numberPending(store::Db& db, const std::string& tenantId);

// The VAT settlement of a year from the facts' monthly sums and the year's purchases. A change
// of facts marks its months (vat_dirty); sumVatMonths sums the marked months again.
std::vector<VatMonth> storedVatReport(store::Db& db, const std::string& tenantId, int year, bool cashVat);
bool vatSumsPending(store::Db& db, const std::string& tenantId);
void sumVatMonths(store::Db& db, const std::string& tenantId);

std::vector<int> loadClosedYears(store::Db& db, const std::string& tenantId);
void setYearClosed(store::Db& db, const std::string& tenantId, int year, bool closed);

// ---- Derived entries ----

// The automatic entries of these documents written again from their current state.
void postDocuments(store::Db& db, const std::string& tenantId, const std::vector<std::string>& documentIds);
void postPurchase(store::Db& db, const std::string& tenantId, const std::string& purchaseId);
// True once the company's entries have been derived from everything it has.
bool ledgerBuilt(store::Db& db, const std::string& tenantId);
// Derives every automatic entry of the company from scratch (documents written without the
// hooks, such as a generated demo data set, included) and marks the ledger built.
void rebuildLedger(store::Db& db, const std::string& tenantId);

}  // namespace nimbora::accounting
