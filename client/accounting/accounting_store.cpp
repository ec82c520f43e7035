// The ledger's tables: own accounts, entries and their lines (amounts as whole cents, so sums
// are exact), each account's yearly sums, closed years and the companies whose ledger is built.
#include "client/accounting/accounting_store.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include <soci/soci.h>

#include "client/documents/document_store.hpp"
#include "client/documents/rules.hpp"
#include "client/store/sql_params.hpp"

namespace nimbora::accounting {

namespace {

// Groups of the journal order on one date.
enum Group : int { kDocuments = 0, kPayments = 1, kPurchases = 2, kStored = 3 };

long long cents(double v) { return std::llround(v * 100); }
double fromCents(long long c) { return static_cast<double>(c) / 100; }

std::string yearFrom(int year) { return std::to_string(year) + "-01-01"; }
std::string yearTo(int year) { return std::to_string(year) + "-12-31"; }

int yearOf(const std::string& date) { return documents::isIsoDate(date) ? documents::yearOfDate(date) : 0; }

JournalEntry entryFromRow(const soci::row& row) {
  JournalEntry e;
  e.id = store::text(row, "id");
  e.date = store::text(row, "entry_date");
  e.journal = store::text(row, "journal");
  e.description = store::text(row, "description");
  e.reference = store::optionalText(row, "reference");
  e.docId = store::optionalText(row, "doc_id");
  e.source = store::text(row, "source");
  return e;
}

// Adds (sign +1) or takes away (-1) the lines' amounts from the yearly sums.
void addTotals(store::Db& db, const std::string& tenantId, int year, bool closing, const std::vector<EntryLine>& lines,
               int sign) {
  for (const auto& l : lines) {
    store::SqlParams p;
    const std::string t = p.text(tenantId), y = p.integer(year), a = p.text(l.account),
                      c = p.integer(closing ? 1 : 0), d = p.integer(sign * cents(l.debit)),
                      k = p.integer(sign * cents(l.credit));
    store::exec(db,
                "INSERT INTO journal_totals (tenant_id, year, account, closing, debit_cents, credit_cents) VALUES (" + t +
                    ", " + y + ", " + a + ", " + c + ", " + d + ", " + k +
                    ") ON CONFLICT (tenant_id, year, account, closing) DO UPDATE SET"
                    " debit_cents = journal_totals.debit_cents + excluded.debit_cents,"
                    " credit_cents = journal_totals.credit_cents + excluded.credit_cents",
                p);
  }
}

void insertEntry(store::Db& db, const std::string& tenantId, const JournalEntry& e, int group,
                 const std::string& sortKey, int pos, bool totals) {
  store::SqlParams p;
  store::exec(db,
              "INSERT INTO journal_entries (tenant_id, id, grp, sort_key, pos, entry_date, journal, description,"
              " reference, doc_id, source) VALUES (" +
                  p.text(tenantId) + ", " + p.text(e.id) + ", " + p.integer(group) + ", " + p.text(sortKey) + ", " +
                  p.integer(pos) + ", " + p.text(e.date) + ", " + p.text(e.journal) + ", " + p.text(e.description) +
                  ", " + p.optText(e.reference) + ", " + p.optText(e.docId) + ", " + p.text(e.source) + ")",
              p);
  const int year = yearOf(e.date);
  const bool closing = e.source == "closing";
  for (std::size_t i = 0; i < e.lines.size(); ++i) {
    const auto& l = e.lines[i];
    store::SqlParams q;
    store::exec(db,
                "INSERT INTO journal_lines (tenant_id, entry_id, line_no, year, closing, account, debit_cents,"
                " credit_cents) VALUES (" +
                    q.text(tenantId) + ", " + q.text(e.id) + ", " + q.integer(static_cast<long long>(i)) + ", " +
                    q.integer(year) + ", " + q.integer(closing ? 1 : 0) + ", " + q.text(l.account) + ", " +
                    q.integer(cents(l.debit)) + ", " + q.integer(cents(l.credit)) + ")",
                q);
  }
  if (totals) addTotals(db, tenantId, year, closing, e.lines, +1);
}

std::vector<EntryLine> linesOf(store::Db& db, const std::string& tenantId, const std::string& entryId) {
  store::SqlParams p;
  std::vector<EntryLine> out;
  store::eachRow(db,
                 "SELECT account, debit_cents, credit_cents FROM journal_lines WHERE tenant_id = " + p.text(tenantId) +
                     " AND entry_id = " + p.text(entryId) + " ORDER BY line_no",
                 p, [&](const soci::row& row) {
                   out.push_back({store::text(row, "account"), fromCents(store::integer(row, "debit_cents")),
                                  fromCents(store::integer(row, "credit_cents"))});
                 });
  return out;
}

// Removes the automatic entries of one source (a document or a purchase) with their sums.
void removeAutoEntries(store::Db& db, const std::string& tenantId, const std::string& sourceId) {
  std::vector<JournalEntry> gone;
  {
    store::SqlParams p;
    store::eachRow(db,
                   "SELECT id, entry_date, journal, description, reference, doc_id, source FROM journal_entries"
                   " WHERE tenant_id = " + p.text(tenantId) + " AND doc_id = " + p.text(sourceId) +
                       " AND source = 'auto'",
                   p, [&](const soci::row& row) { gone.push_back(entryFromRow(row)); });
  }
  for (auto& e : gone) {
    e.lines = linesOf(db, tenantId, e.id);
    addTotals(db, tenantId, yearOf(e.date), false, e.lines, -1);
    store::SqlParams p;
    const std::string t = p.text(tenantId), id = p.text(e.id);
    store::exec(db, "DELETE FROM journal_lines WHERE tenant_id = " + t + " AND entry_id = " + id, p);
    store::SqlParams q;
    store::exec(db, "DELETE FROM journal_entries WHERE tenant_id = " + q.text(tenantId) + " AND id = " + q.text(e.id), q);
  }
}

std::string docSortKey(const documents::Document& d) { return d.createdAt + "|" + d.id; }

// The live receipts of a document as the unreceipted-payment rule reads them.
std::vector<documents::Document> receiptsOf(store::Db& db, const std::string& tenantId, const std::string& id) {
  return documents::liveReceiptsFor(db, tenantId, id);
}

void writeDocumentEntries(store::Db& db, const std::string& tenantId, const documents::Document& d,
                          const DocumentLookup& related, const std::vector<documents::Document>& receipts,
                          bool totals) {
  const std::string key = docSortKey(d);
  int k = 0;
  for (auto& e : documentEntries(d, related)) {
    e.id = d.id + "-" + std::to_string(k);
    insertEntry(db, tenantId, e, kDocuments, key, k, totals);
    ++k;
  }
  if (auto e = unreceiptedPayment(d, receipts)) {
    e->id = d.id + "-" + std::to_string(k);
    insertEntry(db, tenantId, *e, kPayments, key, k, totals);
  }
}

void writePurchaseEntries(store::Db& db, const std::string& tenantId, const purchases::Purchase& p, bool totals) {
  int k = 0;
  for (auto& e : purchaseEntries(p)) {
    e.id = p.id + "-" + std::to_string(k);
    insertEntry(db, tenantId, e, kPurchases, p.createdAt + "|" + p.id, k, totals);
    ++k;
  }
}

}  // namespace

const store::MigrationSet& accountingSchema() {
  static const store::MigrationSet set{
      "accounting",
      {
          store::sqlStep(1, "contabilidade",
                         {
                             "CREATE TABLE ledger_accounts ("
                             " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                             " code TEXT NOT NULL,"
                             " name TEXT NOT NULL,"
                             " parent TEXT,"
                             " PRIMARY KEY (tenant_id, code))",
                             "CREATE TABLE journal_entries ("
                             " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                             " id TEXT NOT NULL,"
                             " grp INTEGER NOT NULL,"
                             " sort_key TEXT NOT NULL,"
                             " pos INTEGER NOT NULL,"
                             " entry_date TEXT NOT NULL,"
                             " journal TEXT NOT NULL,"
                             " description TEXT NOT NULL,"
                             " reference TEXT,"
                             " doc_id TEXT,"
                             " source TEXT NOT NULL,"
                             " PRIMARY KEY (tenant_id, id))",
                             "CREATE INDEX journal_entries_order ON journal_entries"
                             " (tenant_id, entry_date, grp, sort_key, pos)",
                             "CREATE INDEX journal_entries_doc ON journal_entries (tenant_id, doc_id)",
                             "CREATE TABLE journal_lines ("
                             " tenant_id TEXT NOT NULL,"
                             " entry_id TEXT NOT NULL,"
                             " line_no INTEGER NOT NULL,"
                             " year INTEGER NOT NULL,"
                             " closing INTEGER NOT NULL,"
                             " account TEXT NOT NULL,"
                             " debit_cents BIGINT NOT NULL,"
                             " credit_cents BIGINT NOT NULL,"
                             " PRIMARY KEY (tenant_id, entry_id, line_no),"
                             " FOREIGN KEY (tenant_id, entry_id) REFERENCES journal_entries (tenant_id, id)"
                             " ON DELETE CASCADE)",
                             "CREATE TABLE journal_totals ("
                             " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                             " year INTEGER NOT NULL,"
                             " account TEXT NOT NULL,"
                             " closing INTEGER NOT NULL,"
                             " debit_cents BIGINT NOT NULL,"
                             " credit_cents BIGINT NOT NULL,"
                             " PRIMARY KEY (tenant_id, year, account, closing))",
                             "CREATE TABLE fiscal_years ("
                             " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                             " year INTEGER NOT NULL,"
                             " PRIMARY KEY (tenant_id, year))",
                             "CREATE TABLE ledger_built ("
                             " tenant_id TEXT PRIMARY KEY REFERENCES tenants (id) ON DELETE CASCADE)",
                         }),
      }};
  return set;
}

std::vector<ChartAccount> loadChart(store::Db& db, const std::string& tenantId) {
  std::vector<ChartAccount> out = baseChart();
  store::SqlParams p;
  store::eachRow(db, "SELECT code, name, parent FROM ledger_accounts WHERE tenant_id = " + p.text(tenantId), p,
                 [&](const soci::row& row) {
                   out.push_back({store::text(row, "code"), store::text(row, "name"),
                                  store::optionalText(row, "parent"), true, true});
                 });
  std::stable_sort(out.begin(), out.end(),
                   [](const ChartAccount& a, const ChartAccount& b) { return accountCodeLess(a.code, b.code); });
  return out;
}

void insertOwnAccount(store::Db& db, const std::string& tenantId, const ChartAccount& a) {
  store::SqlParams p;
  store::exec(db,
              "INSERT INTO ledger_accounts (tenant_id, code, name, parent) VALUES (" + p.text(tenantId) + ", " +
                  p.text(a.code) + ", " + p.text(a.name) + ", " + p.optText(a.parent) + ")",
              p);
}

std::vector<JournalEntry> loadEntries(store::Db& db, const std::string& tenantId, const std::string& from,
                                      const std::string& to) {
  std::vector<JournalEntry> out;
  std::unordered_map<std::string, std::size_t> at;
  {
    store::SqlParams p;
    store::eachRow(db,
                   "SELECT id, entry_date, journal, description, reference, doc_id, source FROM journal_entries"
                   " WHERE tenant_id = " + p.text(tenantId) + " AND entry_date >= " + p.text(from) +
                       " AND entry_date <= " + p.text(to) + " ORDER BY entry_date, grp, sort_key, pos",
                   p, [&](const soci::row& row) {
                     out.push_back(entryFromRow(row));
                     at.emplace(out.back().id, out.size() - 1);
                   });
  }
  store::SqlParams p;
  store::eachRow(db,
                 "SELECT l.entry_id, l.account, l.debit_cents, l.credit_cents FROM journal_lines l"
                 " JOIN journal_entries e ON e.tenant_id = l.tenant_id AND e.id = l.entry_id"
                 " WHERE e.tenant_id = " + p.text(tenantId) + " AND e.entry_date >= " + p.text(from) +
                     " AND e.entry_date <= " + p.text(to) + " ORDER BY l.entry_id, l.line_no",
                 p, [&](const soci::row& row) {
                   const auto it = at.find(store::text(row, "entry_id"));
                   if (it == at.end()) return;
                   out[it->second].lines.push_back({store::text(row, "account"),
                                                    fromCents(store::integer(row, "debit_cents")),
                                                    fromCents(store::integer(row, "credit_cents"))});
                 });
  return out;
}

std::vector<JournalEntry> yearEntries(store::Db& db, const std::string& tenantId, int year) {
  auto out = loadEntries(db, tenantId, yearFrom(year), yearTo(year));
  numberEntries(out, year);
  return out;
}

std::optional<JournalEntry> findEntry(store::Db& db, const std::string& tenantId, const std::string& id) {
  std::optional<JournalEntry> out;
  store::SqlParams p;
  store::eachRow(db,
                 "SELECT id, entry_date, journal, description, reference, doc_id, source FROM journal_entries"
                 " WHERE tenant_id = " + p.text(tenantId) + " AND id = " + p.text(id),
                 p, [&](const soci::row& row) { out = entryFromRow(row); });
  if (out) out->lines = linesOf(db, tenantId, id);
  return out;
}

bool entryExists(store::Db& db, const std::string& tenantId, const std::string& id) {
  store::SqlParams p;
  return store::countOf(db,
                        "SELECT COUNT(*) FROM journal_entries WHERE tenant_id = " + p.text(tenantId) +
                            " AND id = " + p.text(id),
                        p) > 0;
}

void insertStoredEntry(store::Db& db, const std::string& tenantId, const JournalEntry& entry) {
  insertEntry(db, tenantId, entry, kStored, entry.id, 0, true);
}

void deleteEntry(store::Db& db, const std::string& tenantId, const std::string& id) {
  const auto e = findEntry(db, tenantId, id);
  if (!e) return;
  addTotals(db, tenantId, yearOf(e->date), e->source == "closing", e->lines, -1);
  store::SqlParams p;
  const std::string t = p.text(tenantId), i = p.text(id);
  store::exec(db, "DELETE FROM journal_lines WHERE tenant_id = " + t + " AND entry_id = " + i, p);
  store::SqlParams q;
  store::exec(db, "DELETE FROM journal_entries WHERE tenant_id = " + q.text(tenantId) + " AND id = " + q.text(id), q);
}

std::vector<AccountTotal> yearTotals(store::Db& db, const std::string& tenantId, int year, bool includeClosing) {
  std::map<std::string, std::pair<long long, long long>, decltype(&accountCodeLess)> by(&accountCodeLess);
  store::SqlParams p;
  store::eachRow(db,
                 "SELECT account, closing, debit_cents, credit_cents FROM journal_totals WHERE tenant_id = " +
                     p.text(tenantId) + " AND year = " + p.integer(year),
                 p, [&](const soci::row& row) {
                   if (!includeClosing && store::integer(row, "closing") != 0) return;
                   auto& t = by[store::text(row, "account")];
                   t.first += store::integer(row, "debit_cents");
                   t.second += store::integer(row, "credit_cents");
                 });
  std::vector<AccountTotal> out;
  for (const auto& [account, t] : by) {
    if (t.first == 0 && t.second == 0) continue;
    out.push_back({account, fromCents(t.first), fromCents(t.second)});
  }
  return out;
}

std::vector<int> loadClosedYears(store::Db& db, const std::string& tenantId) {
  std::vector<int> out;
  store::SqlParams p;
  store::eachRow(db, "SELECT year FROM fiscal_years WHERE tenant_id = " + p.text(tenantId) + " ORDER BY year", p,
                 [&](const soci::row& row) { out.push_back(static_cast<int>(store::integer(row, "year"))); });
  return out;
}

void setYearClosed(store::Db& db, const std::string& tenantId, int year, bool closed) {
  store::SqlParams p;
  const std::string t = p.text(tenantId), y = p.integer(year);
  store::exec(db,
              closed ? "INSERT INTO fiscal_years (tenant_id, year) VALUES (" + t + ", " + y + ")"
                     : "DELETE FROM fiscal_years WHERE tenant_id = " + t + " AND year = " + y,
              p);
}

void postDocuments(store::Db& db, const std::string& tenantId, const std::vector<std::string>& documentIds) {
  for (const auto& id : documentIds) {
    removeAutoEntries(db, tenantId, id);
    const auto doc = documents::findDocument(db, tenantId, id);
    if (!doc) continue;
    std::optional<documents::Document> related;
    if (doc->relatedTo) related = documents::findDocument(db, tenantId, *doc->relatedTo);
    const DocumentLookup lookup = [&](std::string_view rid) -> const documents::Document* {
      return related && related->id == rid ? &*related : nullptr;
    };
    // Receipts matter only to a payment some receipt might cover; looking them up reads every receipt.
    const bool paidInvoice = doc->paid > 0.005 && !documents::paidOnIssueTypes.contains(doc->type) &&
                             !documents::receiptTypes.contains(doc->type);
    const auto receipts = paidInvoice ? receiptsOf(db, tenantId, id) : std::vector<documents::Document>{};
    writeDocumentEntries(db, tenantId, *doc, lookup, receipts, true);
  }
}

void postPurchase(store::Db& db, const std::string& tenantId, const std::string& purchaseId) {
  removeAutoEntries(db, tenantId, purchaseId);
  if (const auto p = purchases::findPurchase(db, tenantId, purchaseId)) writePurchaseEntries(db, tenantId, *p, true);
}

bool ledgerBuilt(store::Db& db, const std::string& tenantId) {
  store::SqlParams p;
  return store::countOf(db, "SELECT COUNT(*) FROM ledger_built WHERE tenant_id = " + p.text(tenantId), p) > 0;
}

void rebuildLedger(store::Db& db, const std::string& tenantId) {
  {
    store::SqlParams p;
    const std::string t = p.text(tenantId);
    store::exec(db,
                "DELETE FROM journal_lines WHERE tenant_id = " + t +
                    " AND entry_id IN (SELECT id FROM journal_entries WHERE tenant_id = " + t + " AND source = 'auto')",
                p);
  }
  {
    store::SqlParams p;
    store::exec(db, "DELETE FROM journal_entries WHERE tenant_id = " + p.text(tenantId) + " AND source = 'auto'", p);
  }
  const auto docs = documents::listDocuments(db, tenantId, {}, "0000-00-00", 1'000'000'000);
  std::unordered_map<std::string, const documents::Document*> byId;
  std::unordered_map<std::string, std::vector<documents::Document>> receipts;
  for (const auto& d : docs) {
    byId.emplace(d.id, &d);
    if (!documents::receiptTypes.contains(d.type) || d.status == documents::DocumentStatus::void_ ||
        d.status == documents::DocumentStatus::draft) {
      continue;
    }
    std::vector<std::string> settled;
    if (d.receiptSources)
      for (const auto& s : *d.receiptSources) settled.push_back(s.documentId);
    if (d.relatedTo && std::find(settled.begin(), settled.end(), *d.relatedTo) == settled.end()) {
      settled.push_back(*d.relatedTo);
    }
    for (const auto& id : settled) receipts[id].push_back(d);
  }
  const DocumentLookup lookup = [&](std::string_view id) -> const documents::Document* {
    const auto it = byId.find(std::string(id));
    return it == byId.end() ? nullptr : it->second;
  };
  static const std::vector<documents::Document> none;
  for (const auto& d : docs) {
    const auto it = receipts.find(d.id);
    writeDocumentEntries(db, tenantId, d, lookup, it == receipts.end() ? none : it->second, false);
  }
  for (const auto& p : purchases::loadPurchases(db, tenantId)) writePurchaseEntries(db, tenantId, p, false);
  // The yearly sums again from every line.
  {
    store::SqlParams p;
    store::exec(db, "DELETE FROM journal_totals WHERE tenant_id = " + p.text(tenantId), p);
  }
  {
    store::SqlParams p;
    store::exec(db,
                "INSERT INTO journal_totals (tenant_id, year, account, closing, debit_cents, credit_cents)"
                " SELECT tenant_id, year, account, closing, SUM(debit_cents), SUM(credit_cents) FROM journal_lines"
                " WHERE tenant_id = " + p.text(tenantId) + " GROUP BY tenant_id, year, account, closing",
                p);
  }
  if (!ledgerBuilt(db, tenantId)) {
    store::SqlParams p;
    store::exec(db, "INSERT INTO ledger_built (tenant_id) VALUES (" + p.text(tenantId) + ")", p);
  }
}

}  // namespace nimbora::accounting
