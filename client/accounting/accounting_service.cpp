// The accounting service over the local store: the ledger is derived once per company and then
// kept by the documents' and purchases' hooks; manual entries, own accounts and closings are
// checked by the rules and written in one transaction, or refused with nothing written.
#include "client/accounting/accounting_service.hpp"

#include <algorithm>

#include "client/accounting/accounting_store.hpp"
#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/permissions.hpp"
#include "client/documents/access.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/rules.hpp"

namespace nimbora::accounting {

namespace {

using core::AppError;
// The error code given when a manual entry lies in a closed year; the other refusals in this file
// use codes from core::codes.
constexpr const char* kClosed = "closed";

}  // namespace

// Returns at once when the company is marked built. Otherwise rebuildLedger derives every
// automatic entry and marks the company built. A company listed in opening_ also gets the opening
// entry of the year of now, inserted only when its id is not stored yet, so deriving again after
// the built marks are cleared (as the schema's third step does) never inserts it twice.
void LedgerBuilder::ensure(store::Db& db, const std::string& tenantId, core::TimePoint now) const {
  if (ledgerBuilt(db, tenantId)) return;
  rebuildLedger(db, tenantId);
  if (opening_.contains(tenantId)) {
    // The year is read from core::angolaDate of now, not from the raw time point.
    const auto entry = demoOpeningEntry(documents::yearOfDate(core::angolaDate(now)));
    if (!entryExists(db, tenantId, entry.id)) insertStoredEntry(db, tenantId, entry);
  }
}

// The check runs in a read transaction, and a write transaction opens only when the ledger is
// unbuilt, a journal has renumbering marks or a VAT month is marked dirty. The three steps run in
// this order so that the entries a first derivation writes are numbered and its VAT facts summed
// before any caller reads them. Each step does nothing when nothing is pending, so two requests
// that both take the write path do no harm.
std::string LocalAccountingService::ready(const core::Context& ctx) {
  const auto actor = documents::currentActor(ctx);
  const bool upToDate = store_.read([&](store::Db& db) {
    return ledgerBuilt(db, actor.tenantId) && !numberingPending(db, actor.tenantId) &&
           !vatSumsPending(db, actor.tenantId);
  });
  if (!upToDate) {
    store_.write([&](store::Db& db) {
      builder_->ensure(db, actor.tenantId, ctx.now());
      numberPending(db, actor.tenantId);
      sumVatMonths(db, actor.tenantId);
    });
  }
  return actor.tenantId;
}

// No ready() here: the chart is the base chart plus the company's own accounts, and no derivation
// touches either.
std::vector<ChartAccount> LocalAccountingService::plan(core::Context& ctx) {
  const auto tenant = documents::currentActor(ctx).tenantId;
  ctx.demoDelay();
  return store_.read([&](store::Db& db) { return loadChart(db, tenant); });
}

ChartAccount LocalAccountingService::addAccount(core::Context& ctx, const std::string& code, const std::string& name,
                                                const std::string& parent) {
  // The permission is checked before any transaction opens.
  const auto tenant = documents::requireActor(ctx, core::perm::accountingPost).tenantId;
  ctx.demoDelay();
  return store_.write([&](store::Db& db) {
    // The chart is read inside the same write transaction as the insert, so the check sees what
    // the insert will join. A refusal throws, and nothing is written.
    auto account = checkedNewAccount(code, name, parent, loadChart(db, tenant));
    insertOwnAccount(db, tenant, account);
    return account;
  });
}

std::vector<JournalEntry> LocalAccountingService::entries(core::Context& ctx, int year) {
  // ready() runs first so that the stored numbers and sums are current; yearEntries then numbers
  // the loaded list in memory.
  const auto tenant = ready(ctx);
  ctx.demoDelay();
  return store_.read([&](store::Db& db) { return yearEntries(db, tenant, year); });
}

std::vector<int> LocalAccountingService::closedYears(core::Context& ctx) {
  // Reads the closed years directly, because closing state does not depend on the derived ledger.
  const auto tenant = documents::currentActor(ctx).tenantId;
  return store_.read([&](store::Db& db) { return loadClosedYears(db, tenant); });
}

JournalEntry LocalAccountingService::createManual(core::Context& ctx, const ManualInput& input) {
  const auto tenant = documents::requireActor(ctx, core::perm::accountingPost).tenantId;
  // ready() opens its own transaction, so it runs before the write below and not inside it.
  ready(ctx);
  ctx.demoDelay();
  // The request time in milliseconds is taken once, outside the transaction, and the id is built
  // from it.
  const long long ms = core::epochMs(ctx.now());
  return store_.write([&](store::Db& db) {
    // The closed years and the chart are read in this transaction, so the check and the insert see
    // the same state; a throw leaves nothing written.
    auto entry = checkedManualEntry(input, loadClosedYears(db, tenant), loadChart(db, tenant));
    // The id starts at the request time and moves up by one until it is free: if m-5000 and m-5001
    // are stored, the entry gets m-5002.
    long long stamp = ms;
    while (entryExists(db, tenant, "m-" + std::to_string(stamp))) ++stamp;
    entry.id = "m-" + std::to_string(stamp);
    // The returned entry has no number yet, because insertStoredEntry only marks its journal's
    // year for renumbering and the next ready() does the numbering.
    insertStoredEntry(db, tenant, entry);
    return entry;
  });
}

void LocalAccountingService::deleteManual(core::Context& ctx, const std::string& id) {
  const auto tenant = documents::requireActor(ctx, core::perm::accountingPost).tenantId;
  ctx.demoDelay();
  store_.write([&](store::Db& db) {
    // Only manual entries of the DIV journal can be deleted here; any other id, including
    // automatic and closing entries, reads as not found.
    const auto entry = findEntry(db, tenant, id);
    if (!entry || entry->source != "manual" || entry->journal != "DIV") {
      throw AppError("Lançamento não encontrado.", core::codes::notFound);
    }
    const auto closed = loadClosedYears(db, tenant);
    // An entry in a closed year stays; its year has to be reopened first.
    if (std::find(closed.begin(), closed.end(), documents::yearOfDate(entry->date)) != closed.end()) {
      throw AppError("O exercício está encerrado.", kClosed);
    }
    // deleteEntry also takes the lines out of the yearly and monthly sums and marks the journal
    // for renumbering.
    deleteEntry(db, tenant, id);
  });
}

JournalEntry LocalAccountingService::closeYear(core::Context& ctx, int year) {
  const auto tenant = documents::requireActor(ctx, core::perm::accountingPost).tenantId;
  // ready() brings the stored sums up to date, because the closing entry is built from them.
  ready(ctx);
  ctx.demoDelay();
  return store_.write([&](store::Db& db) {
    const auto closed = loadClosedYears(db, tenant);
    if (std::find(closed.begin(), closed.end(), year) != closed.end()) {
      throw AppError("O exercício já está encerrado.", core::codes::invalidState);
    }
    // Years close in order: an earlier year with entries still open comes first.
    const int earlier = year - 1;
    // Only the year just before is checked. Closing year Y is refused while Y-1 is open and has
    // any non-closing sums, but a Y-1 with no entries does not hold Y back.
    if (std::find(closed.begin(), closed.end(), earlier) == closed.end() &&
        !yearTotals(db, tenant, earlier, false).empty()) {
      throw AppError("Encerre primeiro o exercício de " + std::to_string(earlier) + ".", core::codes::invalidState);
    }
    // The year's sums stand for its entries: closing needs only each account's balance.
    JournalEntry sums;
    // Closing lines are left out and accounts whose sums are both zero are skipped, so each line
    // holds one account's debit and credit over the year.
    for (const auto& t : yearTotals(db, tenant, year, false)) sums.lines.push_back({t.account, t.debit, t.credit});
    auto entry = closingEntry(year, {sums});
    // The closing entry and the closed mark are written in the same write call, after every check
    // has passed.
    insertStoredEntry(db, tenant, entry);
    setYearClosed(db, tenant, year, true);
    return entry;
  });
}

void LocalAccountingService::reopenYear(core::Context& ctx, int year) {
  const auto tenant = documents::requireActor(ctx, core::perm::accountingPost).tenantId;
  ctx.demoDelay();
  store_.write([&](store::Db& db) {
    const auto closed = loadClosedYears(db, tenant);
    if (std::find(closed.begin(), closed.end(), year) == closed.end()) {
      throw AppError("O exercício não está encerrado.", core::codes::invalidState);
    }
    // Years reopen from the latest backwards: Y cannot reopen while Y+1 is closed, the mirror of
    // the order closeYear keeps.
    if (std::find(closed.begin(), closed.end(), year + 1) != closed.end()) {
      throw AppError("Reabra primeiro o exercício de " + std::to_string(year + 1) + ".", core::codes::invalidState);
    }
    // deleteEntry does nothing when no entry has the id enc-Y, so the year reopens even when no
    // closing entry is stored under that id.
    deleteEntry(db, tenant, "enc-" + std::to_string(year));
    setYearClosed(db, tenant, year, false);
  });
}

std::vector<VatMonth> LocalAccountingService::vat(core::Context& ctx, int year) {
  // ready() sums the dirty VAT months first, because the report reads only the stored monthly
  // sums.
  const auto tenant = ready(ctx);
  ctx.demoDelay();
  return store_.read([&](store::Db& db) {
    const auto facts = documents::loadCompanyFacts(db, tenant);
    // A company with no stored facts counts as not using cash VAT, so the deferred-sale kind is
    // read instead of settlements.
    return storedVatReport(db, tenant, year, facts && facts->cashVat);
  });
}

std::vector<AccountTotal> LocalAccountingService::totals(core::Context& ctx, int year, bool includeClosing) {
  const auto tenant = ready(ctx);
  return store_.read([&](store::Db& db) { return yearTotals(db, tenant, year, includeClosing); });
}

std::vector<MonthTotal> LocalAccountingService::monthlyTotals(core::Context& ctx, int year) {
  const auto tenant = ready(ctx);
  return store_.read([&](store::Db& db) { return monthTotals(db, tenant, year, false); });
}

JournalPage LocalAccountingService::journal(core::Context& ctx, const JournalQuery& query) {
  const auto tenant = ready(ctx);
  ctx.demoDelay();
  return store_.read([&](store::Db& db) { return pageJournal(db, tenant, query); });
}

long long LocalAccountingService::entryCount(core::Context& ctx, int year) {
  const auto tenant = ready(ctx);
  return store_.read([&](store::Db& db) { return accounting::entryCount(db, tenant, year); });
}

long long LocalAccountingService::unbalancedEntries(core::Context& ctx, int year) {
  const auto tenant = ready(ctx);
  return store_.read([&](store::Db& db) { return accounting::unbalancedEntries(db, tenant, year); });
}

LedgerPage LocalAccountingService::ledger(core::Context& ctx, int year, const std::string& account, long offset,
                                          long limit) {
  const auto tenant = ready(ctx);
  ctx.demoDelay();
  return store_.read([&](store::Db& db) { return pageLedger(db, tenant, year, account, offset, limit); });
}

// The read transaction stays open while f is called once for each line.
void LocalAccountingService::eachLedgerLine(core::Context& ctx, int year, const std::string& account,
                                            const std::function<void(const LedgerLine&)>& f) {
  const auto tenant = ready(ctx);
  store_.read([&](store::Db& db) { accounting::eachLedgerLine(db, tenant, year, account, f); });
}

void DocumentPosting::onChanged(store::Db& db, const core::Context& ctx, const std::string& tenantId,
                                const std::vector<std::string>& documentIds) {
  // When the ledger is not built yet, the full derivation runs instead. It reads every document
  // from db as this transaction holds it, the changed ones included, so they need no separate
  // posting.
  if (!ledgerBuilt(db, tenantId)) {
    builder_->ensure(db, tenantId, ctx.now());
    return;
  }
  // Otherwise only the named documents' automatic entries and VAT facts are removed and written
  // again.
  postDocuments(db, tenantId, documentIds);
}

void PurchasePosting::onChanged(store::Db& db, const core::Context& ctx, const std::string& tenantId,
                                const std::string& purchaseId) {
  // The same choice as for documents: a full derivation when the ledger is unbuilt, otherwise only
  // this purchase's entries are rewritten.
  if (!ledgerBuilt(db, tenantId)) {
    builder_->ensure(db, tenantId, ctx.now());
    return;
  }
  postPurchase(db, tenantId, purchaseId);
}

}  // namespace nimbora::accounting
