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

// Amounts are stored as whole cents rounded to the nearest cent, so sums in SQL stay exact
// integers: 0.1 + 0.2 gives 0.30000000000000004, which becomes 30 cents. llround rounds halves
// away from zero.
long long cents(double v) { return std::llround(v * 100); }
// Turns cents back into units for the model: 1050 cents becomes 10.5.
double fromCents(long long c) { return static_cast<double>(c) / 100; }

// The first and last ISO day of a year. Entry dates are YYYY-MM-DD text, so comparing them as
// strings gives date order, and these two bound a year in SQL.
std::string yearFrom(int year) { return std::to_string(year) + "-01-01"; }
std::string yearTo(int year) { return std::to_string(year) + "-12-31"; }

// A date that is not ISO gives year 0 and month 0, so its sums land in rows that no real year asks
// for. monthOf reads the two characters after YYYY-: an MM of 03 gives 3.
int yearOf(const std::string& date) { return documents::isIsoDate(date) ? documents::yearOfDate(date) : 0; }
int monthOf(const std::string& date) { return documents::isIsoDate(date) ? std::atoi(date.substr(5, 2).c_str()) : 0; }

// Fills only the header columns that every entry query selects; the caller adds lines and number
// when it needs them.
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

// Adds (sign +1) or takes away (-1) the lines' amounts from the yearly and monthly sums.
void addTotals(store::Db& db, const std::string& tenantId, const std::string& date, bool closing,
               const std::vector<EntryLine>& lines, int sign) {
  // Both tables are keyed by the entry's date, so the year and month are worked out once for all
  // lines.
  const int year = yearOf(date), month = monthOf(date);
  // Each line is upserted into both tables: the first insert of a key creates the row and later
  // ones add to it. Rows are never deleted when taking amounts away brings them back to zero;
  // yearTotals and monthTotals skip all-zero sums instead.
  for (const auto& l : lines) {
    {
      store::SqlParams p;
      // line_count moves by the sign as well, and pageLedger reads it as the account's line total.
      // For example, taking away a line with a 10.50 debit adds -1050 to debit_cents and -1 to
      // line_count.
      const std::string t = p.text(tenantId), y = p.integer(year), a = p.text(l.account),
                        c = p.integer(closing ? 1 : 0), d = p.integer(sign * cents(l.debit)),
                        k = p.integer(sign * cents(l.credit)), n = p.integer(sign);
      store::exec(db,
                  "INSERT INTO journal_totals (tenant_id, year, account, closing, debit_cents, credit_cents, line_count)"
                  " VALUES (" + t + ", " + y + ", " + a + ", " + c + ", " + d + ", " + k + ", " + n +
                      ") ON CONFLICT (tenant_id, year, account, closing) DO UPDATE SET"
                      " debit_cents = journal_totals.debit_cents + excluded.debit_cents,"
                      " credit_cents = journal_totals.credit_cents + excluded.credit_cents,"
                      " line_count = journal_totals.line_count + excluded.line_count",
                  p);
    }
    // The monthly table keeps no line count. Closing lines get their own rows here too, so reports
    // can leave them out.
    store::SqlParams p;
    const std::string t = p.text(tenantId), y = p.integer(year), m = p.integer(month), a = p.text(l.account),
                      c = p.integer(closing ? 1 : 0), d = p.integer(sign * cents(l.debit)),
                      k = p.integer(sign * cents(l.credit));
    store::exec(db,
                "INSERT INTO journal_month_totals (tenant_id, year, month, account, closing, debit_cents, credit_cents)"
                " VALUES (" + t + ", " + y + ", " + m + ", " + a + ", " + c + ", " + d + ", " + k +
                    ") ON CONFLICT (tenant_id, year, month, account, closing) DO UPDATE SET"
                    " debit_cents = journal_month_totals.debit_cents + excluded.debit_cents,"
                    " credit_cents = journal_month_totals.credit_cents + excluded.credit_cents",
                p);
  }
}

// Entries of the journal's year from `date` on need their numbers again.
void markRenumber(store::Db& db, const std::string& tenantId, const std::string& date, const std::string& journal) {
  // Keeps the earliest marked date per journal and year: a mark from the 10th and then one from
  // the 3rd leaves the 3rd, and a later mark from the 20th leaves it unchanged. ISO text compares
  // in date order, so the CASE's < picks the earlier day, and numberPending renumbers from that
  // day on.
  store::SqlParams p;
  store::exec(db,
              "INSERT INTO journal_numbering (tenant_id, year, journal, from_date) VALUES (" + p.text(tenantId) + ", " +
                  p.integer(yearOf(date)) + ", " + p.text(journal) + ", " + p.text(date) +
                  ") ON CONFLICT (tenant_id, year, journal) DO UPDATE SET from_date ="
                  " CASE WHEN excluded.from_date < journal_numbering.from_date THEN excluded.from_date"
                  " ELSE journal_numbering.from_date END",
              p);
}

// Writes the header, one row per line and, when totals is set, the sums. The rebuild passes false
// and sums every line in one statement afterwards. Every insert marks the journal's year for
// renumbering, so a new entry's number stays empty until numberPending runs.
void insertEntry(store::Db& db, const std::string& tenantId, const JournalEntry& e, int group,
                 const std::string& sortKey, int pos, bool totals) {
  const int year = yearOf(e.date);
  // A closing entry is recognised only by the source text "closing". The flag goes onto its lines
  // and sums so that reports can leave closing entries out.
  const bool closing = e.source == "closing";
  {
    store::SqlParams p;
    // search_text holds the description and reference in lower case, and balanced is fixed at
    // insert time from isBalancedEntry. pageJournal and unbalancedEntries read these columns
    // instead of the lines.
    store::exec(db,
                "INSERT INTO journal_entries (tenant_id, id, grp, sort_key, pos, entry_date, journal, description,"
                " reference, doc_id, source, search_text, balanced) VALUES (" +
                    p.text(tenantId) + ", " + p.text(e.id) + ", " + p.integer(group) + ", " + p.text(sortKey) + ", " +
                    p.integer(pos) + ", " + p.text(e.date) + ", " + p.text(e.journal) + ", " + p.text(e.description) +
                    ", " + p.optText(e.reference) + ", " + p.optText(e.docId) + ", " + p.text(e.source) + ", " +
                    p.text(documents::lowerText(e.description + " " + e.reference.value_or(""))) + ", " +
                    p.integer(isBalancedEntry(e) ? 1 : 0) + ")",
                p);
  }
  // Each line copies its entry's date, group, sort key and position, so the ledger index can order
  // an account's lines without joining the entries. line_no is the line's index in e.lines, and
  // every read orders by it.
  for (std::size_t i = 0; i < e.lines.size(); ++i) {
    const auto& l = e.lines[i];
    store::SqlParams q;
    store::exec(db,
                "INSERT INTO journal_lines (tenant_id, entry_id, line_no, year, closing, account, debit_cents,"
                " credit_cents, entry_date, grp, sort_key, pos) VALUES (" +
                    q.text(tenantId) + ", " + q.text(e.id) + ", " + q.integer(static_cast<long long>(i)) + ", " +
                    q.integer(year) + ", " + q.integer(closing ? 1 : 0) + ", " + q.text(l.account) + ", " +
                    q.integer(cents(l.debit)) + ", " + q.integer(cents(l.credit)) + ", " + q.text(e.date) + ", " +
                    q.integer(group) + ", " + q.text(sortKey) + ", " + q.integer(pos) + ")",
                q);
  }
  if (totals) addTotals(db, tenantId, e.date, closing, e.lines, +1);
  markRenumber(db, tenantId, e.date, e.journal);
}

// Returns an entry's lines in stored order with amounts back in units, or an empty list when the
// entry has none.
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
  // Only rows with source 'auto' and this doc_id are taken, so manual, stored and closing entries
  // that point at the same document stay.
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
    // The lines are read before anything is deleted, because taking the sums away needs their
    // amounts. The closing flag is false since these are automatic entries.
    e.lines = linesOf(db, tenantId, e.id);
    addTotals(db, tenantId, e.date, false, e.lines, -1);
    // Removing an entry shifts the numbers after it, so its journal's year is marked for
    // renumbering from the entry's date.
    markRenumber(db, tenantId, e.date, e.journal);
    store::SqlParams p;
    const std::string t = p.text(tenantId), id = p.text(e.id);
    // Lines are deleted before their entry, in line with the foreign key from journal_lines to
    // journal_entries.
    store::exec(db, "DELETE FROM journal_lines WHERE tenant_id = " + t + " AND entry_id = " + id, p);
    store::SqlParams q;
    store::exec(db, "DELETE FROM journal_entries WHERE tenant_id = " + q.text(tenantId) + " AND id = " + q.text(e.id), q);
  }
}

// Marks a month for sumVatMonths. An existing mark is left as it is, so marking the same month
// twice costs nothing.
void markVatMonth(store::Db& db, const std::string& tenantId, const std::string& date) {
  store::SqlParams p;
  store::exec(db,
              "INSERT INTO vat_dirty (tenant_id, year, month) VALUES (" + p.text(tenantId) + ", " +
                  p.integer(yearOf(date)) + ", " + p.integer(monthOf(date)) +
                  ") ON CONFLICT (tenant_id, year, month) DO NOTHING",
              p);
}

// A document's VAT facts go with it; a voided invoice takes away what receipts settled of it.
void removeVatFacts(store::Db& db, const std::string& tenantId, const std::string& documentId, bool gone) {
  {
    // The months of the facts about to go are marked before the delete, because afterwards those
    // months could no longer be found.
    store::SqlParams p;
    const std::string t = p.text(tenantId), id = p.text(documentId);
    // When gone is set (the document is missing or void), facts whose settled_id names this
    // document are removed too: facts written for other documents that settled it. Otherwise only
    // the document's own facts go.
    const std::string cond = " AND (source_id = " + id + (gone ? " OR settled_id = " + id : std::string()) + ")";
    store::exec(db,
                "INSERT INTO vat_dirty (tenant_id, year, month) SELECT DISTINCT tenant_id, year, month FROM vat_facts"
                " WHERE tenant_id = " + t + cond + " ON CONFLICT (tenant_id, year, month) DO NOTHING",
                p);
  }
  store::SqlParams p;
  const std::string t = p.text(tenantId), id = p.text(documentId);
  store::exec(db,
              "DELETE FROM vat_facts WHERE tenant_id = " + t + " AND (source_id = " + id +
                  (gone ? " OR settled_id = " + id : std::string()) + ")",
              p);
}

// Writes one row for each fact that vatFacts derives for the document, and each row marks the
// month of that fact's own date as dirty.
void writeVatFacts(store::Db& db, const std::string& tenantId, const documents::Document& d,
                   const DocumentLookup& lookup) {
  for (const auto& f : vatFacts(d, lookup)) {
    store::SqlParams p;
    store::exec(db,
                "INSERT INTO vat_facts (tenant_id, source_id, settled_id, kind, year, month, rate, base, tax) VALUES (" +
                    p.text(tenantId) + ", " + p.text(d.id) + ", " + p.text(f.settledId) + ", " +
                    p.integer(static_cast<int>(f.kind)) + ", " + p.integer(yearOf(f.date)) + ", " +
                    p.integer(monthOf(f.date)) + ", " + p.real(f.rate) + ", " + p.real(f.base) + ", " + p.real(f.tax) +
                    ")",
                p);
    markVatMonth(db, tenantId, f.date);
  }
}

// Documents on the same date sort by creation time, then by id when two share it.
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
  // A payment that no live receipt covers becomes one more entry with the next index: after the
  // document entries X-0 and X-1 it is X-2. Its group kPayments sorts it after every document
  // entry of the same date.
  if (auto e = unreceiptedPayment(d, receipts)) {
    e->id = d.id + "-" + std::to_string(k);
    insertEntry(db, tenantId, *e, kPayments, key, k, totals);
  }
}

// Purchases sort after documents and payments of the same date, by creation time and then id, with
// ids <purchase id>-0, -1, ….
void writePurchaseEntries(store::Db& db, const std::string& tenantId, const purchases::Purchase& p, bool totals) {
  int k = 0;
  for (auto& e : purchaseEntries(p)) {
    e.id = p.id + "-" + std::to_string(k);
    insertEntry(db, tenantId, e, kPurchases, p.createdAt + "|" + p.id, k, totals);
    ++k;
  }
}

}  // namespace

// The set is a function-local static, so it is built once, on the first call, and C++ makes that
// construction thread-safe.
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
          // Pages of the journal and of a ledger read from indexes: entries keep their number
          // (renumbered lazily from the earliest change of a journal's year), lines carry their
          // entry's order, sums are kept per month as well, and an unbalanced entry is flagged.
          store::sqlStep(2, "contabilidade por páginas",
                         {
                             "ALTER TABLE journal_entries ADD COLUMN seq BIGINT",
                             "ALTER TABLE journal_entries ADD COLUMN number TEXT NOT NULL DEFAULT ''",
                             "ALTER TABLE journal_entries ADD COLUMN search_text TEXT NOT NULL DEFAULT ''",
                             "ALTER TABLE journal_entries ADD COLUMN balanced INTEGER NOT NULL DEFAULT 1",
                             "UPDATE journal_entries SET search_text = lower(description || ' ' || coalesce(reference, ''))",
                             "UPDATE journal_entries SET balanced = coalesce((SELECT SUM(l.debit_cents) > 0 AND"
                             " SUM(l.debit_cents) = SUM(l.credit_cents) FROM journal_lines l"
                             " WHERE l.tenant_id = journal_entries.tenant_id AND l.entry_id = journal_entries.id), 0)",
                             "CREATE INDEX journal_entries_journal ON journal_entries"
                             " (tenant_id, journal, entry_date, grp, sort_key, pos)",
                             "CREATE INDEX journal_entries_unbalanced ON journal_entries (tenant_id, entry_date)"
                             " WHERE balanced = 0",
                             "CREATE TABLE journal_numbering ("
                             " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                             " year INTEGER NOT NULL,"
                             " journal TEXT NOT NULL,"
                             " from_date TEXT NOT NULL,"
                             " PRIMARY KEY (tenant_id, year, journal))",
                             "INSERT INTO journal_numbering (tenant_id, year, journal, from_date)"
                             " SELECT tenant_id, CAST(substr(entry_date, 1, 4) AS INTEGER), journal, MIN(entry_date)"
                             " FROM journal_entries GROUP BY tenant_id, substr(entry_date, 1, 4), journal",
                             "ALTER TABLE journal_lines ADD COLUMN entry_date TEXT NOT NULL DEFAULT ''",
                             "ALTER TABLE journal_lines ADD COLUMN grp INTEGER NOT NULL DEFAULT 0",
                             "ALTER TABLE journal_lines ADD COLUMN sort_key TEXT NOT NULL DEFAULT ''",
                             "ALTER TABLE journal_lines ADD COLUMN pos INTEGER NOT NULL DEFAULT 0",
                             "UPDATE journal_lines SET"
                             " entry_date = (SELECT e.entry_date FROM journal_entries e"
                             " WHERE e.tenant_id = journal_lines.tenant_id AND e.id = journal_lines.entry_id),"
                             " grp = (SELECT e.grp FROM journal_entries e"
                             " WHERE e.tenant_id = journal_lines.tenant_id AND e.id = journal_lines.entry_id),"
                             " sort_key = (SELECT e.sort_key FROM journal_entries e"
                             " WHERE e.tenant_id = journal_lines.tenant_id AND e.id = journal_lines.entry_id),"
                             " pos = (SELECT e.pos FROM journal_entries e"
                             " WHERE e.tenant_id = journal_lines.tenant_id AND e.id = journal_lines.entry_id)",
                             "CREATE INDEX journal_lines_ledger ON journal_lines (tenant_id, account, entry_date, grp,"
                             " sort_key, pos, line_no, entry_id, debit_cents, credit_cents)",
                             "CREATE TABLE journal_month_totals ("
                             " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                             " year INTEGER NOT NULL,"
                             " month INTEGER NOT NULL,"
                             " account TEXT NOT NULL,"
                             " closing INTEGER NOT NULL,"
                             " debit_cents BIGINT NOT NULL,"
                             " credit_cents BIGINT NOT NULL,"
                             " PRIMARY KEY (tenant_id, year, month, account, closing))",
                             "INSERT INTO journal_month_totals (tenant_id, year, month, account, closing, debit_cents,"
                             " credit_cents) SELECT tenant_id, year, CAST(substr(entry_date, 6, 2) AS INTEGER), account,"
                             " closing, SUM(debit_cents), SUM(credit_cents) FROM journal_lines"
                             " GROUP BY tenant_id, year, substr(entry_date, 6, 2), account, closing",
                         }),
          // What each document adds to the VAT settlement, kept like its entries so that the
          // report sums a year's rows instead of reading every document. Ledgers are derived
          // again on their next read to fill it.
          store::sqlStep(3, "apuramento de iva guardado",
                         {
                             "CREATE TABLE vat_facts ("
                             " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                             " source_id TEXT NOT NULL,"
                             " settled_id TEXT NOT NULL DEFAULT '',"
                             " kind INTEGER NOT NULL,"
                             " year INTEGER NOT NULL,"
                             " month INTEGER NOT NULL,"
                             " rate DOUBLE PRECISION NOT NULL,"
                             " base DOUBLE PRECISION NOT NULL,"
                             " tax DOUBLE PRECISION NOT NULL)",
                             "CREATE INDEX vat_facts_report ON vat_facts (tenant_id, year, kind, month, rate, base, tax)",
                             "CREATE INDEX vat_facts_source ON vat_facts (tenant_id, source_id)",
                             "CREATE INDEX vat_facts_settled ON vat_facts (tenant_id, settled_id) WHERE settled_id <> ''",
                             "DELETE FROM ledger_built",
                         }),
          // The facts summed per month, kind and rate, summed again only for the months a
          // change marked: the report reads a few dozen rows.
          store::sqlStep(4, "apuramento de iva por mês",
                         {
                             "CREATE TABLE vat_month_sums ("
                             " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                             " year INTEGER NOT NULL,"
                             " month INTEGER NOT NULL,"
                             " kind INTEGER NOT NULL,"
                             " rate DOUBLE PRECISION NOT NULL,"
                             " base DOUBLE PRECISION NOT NULL,"
                             " tax DOUBLE PRECISION NOT NULL,"
                             " PRIMARY KEY (tenant_id, year, month, kind, rate))",
                             "CREATE TABLE vat_dirty ("
                             " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                             " year INTEGER NOT NULL,"
                             " month INTEGER NOT NULL,"
                             " PRIMARY KEY (tenant_id, year, month))",
                             "INSERT INTO vat_dirty (tenant_id, year, month)"
                             " SELECT DISTINCT tenant_id, year, month FROM vat_facts",
                             // How many lines each account has in the year: a ledger's page count.
                             "ALTER TABLE journal_totals ADD COLUMN line_count BIGINT NOT NULL DEFAULT 0",
                             "UPDATE journal_totals SET line_count = (SELECT COUNT(*) FROM journal_lines l"
                             " WHERE l.tenant_id = journal_totals.tenant_id AND l.year = journal_totals.year"
                             " AND l.account = journal_totals.account AND l.closing = journal_totals.closing)",
                         }),
      }};
  return set;
}

std::vector<ChartAccount> loadChart(store::Db& db, const std::string& tenantId) {
  // Starts from the base chart, appends the company's own accounts and sorts the whole list.
  std::vector<ChartAccount> out = baseChart();
  store::SqlParams p;
  store::eachRow(db, "SELECT code, name, parent FROM ledger_accounts WHERE tenant_id = " + p.text(tenantId), p,
                 [&](const soci::row& row) {
                   // A missing parent reads as an empty optional.
                   out.push_back({store::text(row, "code"), store::text(row, "name"),
                                  store::optionalText(row, "parent"), true, true});
                 });
  // stable_sort keeps the existing order among codes that accountCodeLess treats as equal, so base
  // accounts stay ahead of own ones.
  std::stable_sort(out.begin(), out.end(),
                   [](const ChartAccount& a, const ChartAccount& b) { return accountCodeLess(a.code, b.code); });
  return out;
}

// The table's key is tenant and code, so inserting a code the company already has fails in the
// database.
void insertOwnAccount(store::Db& db, const std::string& tenantId, const ChartAccount& a) {
  store::SqlParams p;
  store::exec(db,
              "INSERT INTO ledger_accounts (tenant_id, code, name, parent) VALUES (" + p.text(tenantId) + ", " +
                  p.text(a.code) + ", " + p.text(a.name) + ", " + p.optText(a.parent) + ")",
              p);
}

// Uses two queries: the headers in journal order, then every line of those entries, attached
// through the id-to-index map. Lines come ordered by entry and line_no, so each entry's lines
// arrive in order; a line whose entry is not in the map is dropped.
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
  // numberEntries numbers the list in memory; the stored number column is not read here.
  numberEntries(out, year);
  return out;
}

// Returns empty when no entry has the id; lines are read only for an entry that is found.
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

// Manual, opening and closing entries all pass through here. Group kStored sorts them after
// everything else on their date, with the id as sort key and pos 0, and their sums are updated at
// once.
void insertStoredEntry(store::Db& db, const std::string& tenantId, const JournalEntry& entry) {
  insertEntry(db, tenantId, entry, kStored, entry.id, 0, true);
}

// Does nothing when the id is missing. Otherwise the sums are taken away with the closing flag
// taken from the entry's source, matching how insertEntry added them; then renumbering is marked
// and the lines and the entry are deleted.
void deleteEntry(store::Db& db, const std::string& tenantId, const std::string& id) {
  const auto e = findEntry(db, tenantId, id);
  if (!e) return;
  addTotals(db, tenantId, e->date, e->source == "closing", e->lines, -1);
  markRenumber(db, tenantId, e->date, e->journal);
  store::SqlParams p;
  const std::string t = p.text(tenantId), i = p.text(id);
  store::exec(db, "DELETE FROM journal_lines WHERE tenant_id = " + t + " AND entry_id = " + i, p);
  store::SqlParams q;
  store::exec(db, "DELETE FROM journal_entries WHERE tenant_id = " + q.text(tenantId) + " AND id = " + q.text(id), q);
}

std::vector<AccountTotal> yearTotals(store::Db& db, const std::string& tenantId, int year, bool includeClosing) {
  // The map orders accounts by accountCodeLess, so the result comes in code order. With
  // includeClosing, an account's closing and non-closing rows add into one.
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
    // Accounts whose sums came back to zero after removals are skipped: a 10.00 debit added and
    // then taken away leaves 0 and 0. An account with equal non-zero debit and credit still
    // appears.
    if (t.first == 0 && t.second == 0) continue;
    out.push_back({account, fromCents(t.first), fromCents(t.second)});
  }
  return out;
}

// Returns the closed years in ascending order, or an empty list when none is closed.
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
  // Closing a year that is already closed breaks the table key, so callers check first; reopening
  // a year that is not closed deletes nothing.
  store::exec(db,
              closed ? "INSERT INTO fiscal_years (tenant_id, year) VALUES (" + t + ", " + y + ")"
                     : "DELETE FROM fiscal_years WHERE tenant_id = " + t + " AND year = " + y,
              p);
}

// For each document, its automatic entries are removed and the document is read again. Its VAT
// facts are removed too, and for a missing or void document so are the facts that settle it. A
// missing document stops at these removals.
void postDocuments(store::Db& db, const std::string& tenantId, const std::vector<std::string>& documentIds) {
  for (const auto& id : documentIds) {
    removeAutoEntries(db, tenantId, id);
    const auto doc = documents::findDocument(db, tenantId, id);
    removeVatFacts(db, tenantId, id, !doc || doc->status == documents::DocumentStatus::void_);
    if (!doc) continue;
    // The documents it relates to and, for a receipt, those it settles.
    std::vector<documents::Document> near;
    // wanted may name the same document twice, once as related and once as settled; the any_of
    // check reads each one only once.
    std::vector<std::string> wanted;
    if (doc->relatedTo) wanted.push_back(*doc->relatedTo);
    if (doc->receiptSources)
      for (const auto& s : *doc->receiptSources) wanted.push_back(s.documentId);
    for (const auto& w : wanted) {
      if (std::any_of(near.begin(), near.end(), [&](const documents::Document& n) { return n.id == w; })) continue;
      if (auto found = documents::findDocument(db, tenantId, w)) near.push_back(std::move(*found));
    }
    // The lookup points into near, which lives for this iteration only; documents outside near
    // read as absent.
    const DocumentLookup lookup = [&](std::string_view rid) -> const documents::Document* {
      for (const auto& n : near)
        if (n.id == rid) return &n;
      return nullptr;
    };
    writeVatFacts(db, tenantId, *doc, lookup);
    // Receipts matter only to a payment some receipt might cover; looking them up reads every receipt.
    const bool paidInvoice = doc->paid > 0.005 && !documents::paidOnIssueTypes.contains(doc->type) &&
                             !documents::receiptTypes.contains(doc->type);
    // Other documents get an empty list, which writeDocumentEntries passes on to
    // unreceiptedPayment.
    const auto receipts = paidInvoice ? receiptsOf(db, tenantId, id) : std::vector<documents::Document>{};
    writeDocumentEntries(db, tenantId, *doc, lookup, receipts, true);
  }
}

void postPurchase(store::Db& db, const std::string& tenantId, const std::string& purchaseId) {
  // Removes the purchase's entries and writes them again; a purchase that is no longer found
  // leaves only the removal.
  removeAutoEntries(db, tenantId, purchaseId);
  if (const auto p = purchases::findPurchase(db, tenantId, purchaseId)) writePurchaseEntries(db, tenantId, *p, true);
}

bool ledgerBuilt(store::Db& db, const std::string& tenantId) {
  store::SqlParams p;
  return store::countOf(db, "SELECT COUNT(*) FROM ledger_built WHERE tenant_id = " + p.text(tenantId), p) > 0;
}

// Starts by removing every automatic entry with its lines. Manual, opening and closing entries
// stay, and their sums come back below, because every total is recomputed from the lines that
// remain plus the new ones.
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
  // Every document of the company is loaded at once. byId points into this vector, which stays
  // unchanged until the function returns.
  const auto docs = documents::listDocuments(db, tenantId, {}, "0000-00-00", 1'000'000'000);
  std::unordered_map<std::string, const documents::Document*> byId;
  std::unordered_map<std::string, std::vector<documents::Document>> receipts;
  // Only receipts count here, and only live ones: not void and not draft.
  for (const auto& d : docs) {
    byId.emplace(d.id, &d);
    if (!documents::receiptTypes.contains(d.type) || d.status == documents::DocumentStatus::void_ ||
        d.status == documents::DocumentStatus::draft) {
      continue;
    }
    // A receipt is listed under each document in its sources and under its relatedTo when that is
    // not already listed. A receipt R with sources A and B and relatedTo A is listed once under A
    // and once under B.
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
  {
    // The VAT facts and monthly sums are cleared. writeVatFacts below writes the facts again and
    // marks their months dirty, so the next ready() re-sums only the months that have facts.
    store::SqlParams p;
    store::exec(db, "DELETE FROM vat_facts WHERE tenant_id = " + p.text(tenantId), p);
  }
  {
    store::SqlParams p;
    store::exec(db, "DELETE FROM vat_month_sums WHERE tenant_id = " + p.text(tenantId), p);
  }
  // A static empty list lets the conditional below choose between two lvalues, so no vector is
  // copied for documents without receipts.
  static const std::vector<documents::Document> none;
  for (const auto& d : docs) {
    const auto it = receipts.find(d.id);
    // totals is false here; the sums for every line are rebuilt in one statement once all entries
    // are written.
    writeDocumentEntries(db, tenantId, d, lookup, it == receipts.end() ? none : it->second, false);
    writeVatFacts(db, tenantId, d, lookup);
  }
  // Purchases are written after documents; their place in the journal comes from their group, not
  // from this writing order.
  for (const auto& p : purchases::loadPurchases(db, tenantId)) writePurchaseEntries(db, tenantId, p, false);
  // The yearly sums again from every line.
  {
    store::SqlParams p;
    // Both sum tables are emptied and refilled from journal_lines, which now holds every kept line
    // and every rewritten one.
    store::exec(db, "DELETE FROM journal_totals WHERE tenant_id = " + p.text(tenantId), p);
  }
  {
    store::SqlParams p;
    store::exec(db, "DELETE FROM journal_month_totals WHERE tenant_id = " + p.text(tenantId), p);
  }
  {
    store::SqlParams p;
    // line_count counts the lines for each year, account and closing flag.
    store::exec(db,
                "INSERT INTO journal_totals (tenant_id, year, account, closing, debit_cents, credit_cents, line_count)"
                " SELECT tenant_id, year, account, closing, SUM(debit_cents), SUM(credit_cents), COUNT(*)"
                " FROM journal_lines WHERE tenant_id = " + p.text(tenantId) + " GROUP BY tenant_id, year, account, closing",
                p);
  }
  {
    store::SqlParams p;
    // The month is taken from characters 6–7 of the entry date copied onto each line.
    store::exec(db,
                "INSERT INTO journal_month_totals (tenant_id, year, month, account, closing, debit_cents, credit_cents)"
                " SELECT tenant_id, year, CAST(substr(entry_date, 6, 2) AS INTEGER), account, closing,"
                " SUM(debit_cents), SUM(credit_cents) FROM journal_lines WHERE tenant_id = " + p.text(tenantId) +
                    " GROUP BY tenant_id, year, substr(entry_date, 6, 2), account, closing",
                p);
  }
  // Every insert above left a renumbering mark, so this numbers the whole derived ledger before
  // the company is marked built.
  numberPending(db, tenantId);
  if (!ledgerBuilt(db, tenantId)) {
    store::SqlParams p;
    store::exec(db, "INSERT INTO ledger_built (tenant_id) VALUES (" + p.text(tenantId) + ")", p);
  }
}

// True while any journal of the company has a renumbering mark.
bool numberingPending(store::Db& db, const std::string& tenantId) {
  store::SqlParams p;
  return store::countOf(db, "SELECT COUNT(*) FROM journal_numbering WHERE tenant_id = " + p.text(tenantId), p) > 0;
}

// For each (year, journal, from) mark, entries dated before from keep their numbers and the rest
// of that year is numbered again after them; then all of the company's marks are removed.
void numberPending(store::Db& db, const std::string& tenantId) {
  struct Mark {
    int year;
    std::string journal, from;
  };
  std::vector<Mark> marks;
  {
    store::SqlParams p;
    store::eachRow(db, "SELECT year, journal, from_date FROM journal_numbering WHERE tenant_id = " + p.text(tenantId), p,
                   [&](const soci::row& row) {
                     marks.push_back({static_cast<int>(store::integer(row, "year")), store::text(row, "journal"),
                                      store::text(row, "from_date")});
                   });
  }
  for (const auto& m : marks) {
    // Everything before the mark kept its number: continue from the last one.
    long long base = 0;
    {
      store::SqlParams p;
      // base is the seq of the last entry of the journal's year dated before the mark, in journal
      // order. It is 0 when there is no such entry or its seq is still NULL.
      store::eachRow(db,
                     "SELECT seq FROM journal_entries WHERE tenant_id = " + p.text(tenantId) + " AND journal = " +
                         p.text(m.journal) + " AND entry_date >= " + p.text(yearFrom(m.year)) + " AND entry_date < " +
                         p.text(m.from) + " ORDER BY entry_date DESC, grp DESC, sort_key DESC, pos DESC LIMIT 1",
                     p, [&](const soci::row& row) { base = store::integer(row, "seq", 0); });
    }
    store::SqlParams p;
    const std::string t = p.text(tenantId), j = p.text(m.journal), from = p.text(m.from), to = p.text(yearTo(m.year)),
                      b = p.integer(base), prefix = p.text(m.journal + " " + std::to_string(m.year) + "/");
    // Four digits at least, as the numbers read "VEN 2026/0007".
    store::exec(db,
                "UPDATE journal_entries SET seq = r.n, number = " + prefix +
                    " || CASE WHEN r.n < 10000 THEN substr('000' || r.n, -4) ELSE CAST(r.n AS TEXT) END"
                    " FROM (SELECT id, " + b + " + ROW_NUMBER() OVER (ORDER BY entry_date, grp, sort_key, pos) AS n"
                    " FROM journal_entries WHERE tenant_id = " + t + " AND journal = " + j + " AND entry_date >= " +
                    from + " AND entry_date <= " + to + ") r"
                    " WHERE journal_entries.tenant_id = " + t + " AND journal_entries.id = r.id"
                    " AND (journal_entries.seq IS NULL OR journal_entries.seq <> r.n)",
                p);
  }
  store::SqlParams p;
  // The marks are cleared only after every marked journal has been renumbered.
  store::exec(db, "DELETE FROM journal_numbering WHERE tenant_id = " + p.text(tenantId), p);
}

namespace {

// The number of the journal's last entry in the year: how many it has, once numbered.
long long lastNumber(store::Db& db, const std::string& tenantId, int year, const std::string& journal) {
  // A NULL seq reads as 0 through the default. Since seq runs 1, 2, … in journal order, the last
  // one equals the count only after numberPending has run, which is why callers go through
  // ready().
  long long out = 0;
  store::SqlParams p;
  store::eachRow(db,
                 "SELECT seq FROM journal_entries WHERE tenant_id = " + p.text(tenantId) + " AND journal = " +
                     p.text(journal) + " AND entry_date >= " + p.text(yearFrom(year)) + " AND entry_date <= " +
                     p.text(yearTo(year)) + " ORDER BY entry_date DESC, grp DESC, sort_key DESC, pos DESC LIMIT 1",
                 p, [&](const soci::row& row) { out = store::integer(row, "seq", 0); });
  return out;
}

std::string likeEscaped(std::string_view text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

}  // namespace

// The filter always bounds the year and adds the journal and search conditions only when they are
// given; every value goes through p as a parameter.
JournalPage pageJournal(store::Db& db, const std::string& tenantId, const JournalQuery& q) {
  store::SqlParams p;
  std::string where = "tenant_id = " + p.text(tenantId) + " AND entry_date >= " + p.text(yearFrom(q.year)) +
                      " AND entry_date <= " + p.text(yearTo(q.year));
  if (!q.journal.empty()) where += " AND journal = " + p.text(q.journal);
  if (!q.search.empty()) {
    // The number is ASCII; description and reference are kept lower-cased for the search.
    where += " AND (number LIKE " + p.text(likeEscaped(q.search)) + " ESCAPE '\\' OR search_text LIKE " +
             p.text(likeEscaped(documents::lowerText(q.search))) + " ESCAPE '\\')";
  }
  JournalPage out;
  if (q.search.empty()) {
    // Numbered entries count themselves: the last number of each journal.
    for (const auto j : kJournals) {
      if (!q.journal.empty() && q.journal != j) continue;
      out.total += lastNumber(db, tenantId, q.year, std::string(j));
    }
  } else {
    // c is a copy of p, so the count runs with the filter's parameters while p stays available for
    // the page query.
    store::SqlParams c = p;
    out.total = store::countOf(db, "SELECT COUNT(*) FROM journal_entries WHERE " + where, c);
  }
  // A page past the middle is read from the oldest end, so no page skips more than half the rows.
  long offset = q.offset, limit = q.limit;
  // For example, with 100 entries, offset 90 and limit 20, start is -10, so the query reads the 10
  // oldest from offset 0, which reversed are entries 90 to 99 counted newest-first. With offset 60
  // and limit 20 it reads the oldest entries 20 to 39.
  const bool fromOldest = q.offset > out.total / 2;
  if (fromOldest) {
    const long long start = out.total - q.offset - q.limit;
    offset = static_cast<long>(std::max<long long>(0, start));
    limit = static_cast<long>(std::max<long long>(0, q.limit + std::min<long long>(0, start)));
  }
  std::unordered_map<std::string, std::size_t> at;
  store::SqlParams r = p;
  const std::string order = fromOldest ? "entry_date, grp, sort_key, pos"
                                       : "entry_date DESC, grp DESC, sort_key DESC, pos DESC";
  // A page lying wholly past the end gives limit 0, and the query is skipped.
  if (limit > 0) {
    store::eachRow(db,
                   "SELECT id, entry_date, journal, number, description, reference, doc_id, source FROM journal_entries"
                   " WHERE " + where + " ORDER BY " + order + " LIMIT " + r.integer(limit) + " OFFSET " +
                       r.integer(offset),
                   r, [&](const soci::row& row) {
                     out.entries.push_back(entryFromRow(row));
                     out.entries.back().number = store::text(row, "number");
                   });
  }
  // Rows read oldest-first are reversed so that every page comes newest-first.
  if (fromOldest) std::reverse(out.entries.begin(), out.entries.end());
  for (std::size_t i = 0; i < out.entries.size(); ++i) at.emplace(out.entries[i].id, i);
  // An empty page returns here, before an empty IN list is built.
  if (out.entries.empty()) return out;
  store::SqlParams l;
  std::string in;
  // The IN list gets one parameter per entry id on the page.
  for (const auto& e : out.entries) in += (in.empty() ? "" : ", ") + l.text(e.id);
  store::eachRow(db,
                 "SELECT entry_id, account, debit_cents, credit_cents FROM journal_lines WHERE tenant_id = " +
                     l.text(tenantId) + " AND entry_id IN (" + in + ") ORDER BY entry_id, line_no",
                 l, [&](const soci::row& row) {
                   const auto it = at.find(store::text(row, "entry_id"));
                   // Lines are attached by entry id, and each entry's lines arrive ordered by
                   // line_no.
                   if (it == at.end()) return;
                   out.entries[it->second].lines.push_back({store::text(row, "account"),
                                                            fromCents(store::integer(row, "debit_cents")),
                                                            fromCents(store::integer(row, "credit_cents"))});
                 });
  return out;
}

namespace {

// The account's lines of the year in entry order, as the index holds them.
std::string ledgerWhere(store::SqlParams& p, const std::string& tenantId, int year, const std::string& account) {
  // Filters on the lines' own copies of the date, so the journal_lines_ledger index serves the
  // query; closing lines are included.
  return "l.tenant_id = " + p.text(tenantId) + " AND l.account = " + p.text(account) + " AND l.entry_date >= " +
         p.text(yearFrom(year)) + " AND l.entry_date <= " + p.text(yearTo(year));
}
// Ledger order is the entries' journal order, then line_no within each entry.
constexpr const char* kLedgerOrder = " ORDER BY l.entry_date, l.grp, l.sort_key, l.pos, l.line_no";
constexpr const char* kLedgerOrderDesc =
    " ORDER BY l.entry_date DESC, l.grp DESC, l.sort_key DESC, l.pos DESC, l.line_no DESC";

}  // namespace

LedgerPage pageLedger(store::Db& db, const std::string& tenantId, int year, const std::string& account, long offset,
                      long limit) {
  LedgerPage out;
  long long yearBalance = 0;
  {
    // The year's sums know how many lines the account has and where its balance ends.
    store::SqlParams p;
    // journal_totals gives the account's line count and its year-end balance in cents, over both
    // closing and non-closing rows; when there are no rows, both are 0.
    store::eachRow(db,
                   "SELECT coalesce(SUM(line_count), 0) AS n, coalesce(SUM(debit_cents - credit_cents), 0) AS b"
                   " FROM journal_totals WHERE tenant_id = " + p.text(tenantId) + " AND year = " + p.integer(year) +
                       " AND account = " + p.text(account),
                   p, [&](const soci::row& row) {
                     out.total = store::integer(row, "n");
                     yearBalance = store::integer(row, "b");
                   });
  }
  // The balance before the page: the lines before it summed, or, past the middle, the year's
  // balance less the lines from the page on; either way at most half the lines are read.
  const bool fromEnd = offset > out.total / 2;
  long long balance = 0;
  if (fromEnd) {
    balance = yearBalance;
    store::SqlParams p;
    const std::string where = ledgerWhere(p, tenantId, year, account);
    balance -= store::countOf(db,
                              "SELECT coalesce(SUM(d - c), 0) FROM (SELECT l.debit_cents AS d, l.credit_cents AS c"
                              " FROM journal_lines l WHERE " + where + kLedgerOrderDesc + " LIMIT " +
                                  p.integer(std::max<long long>(0, out.total - offset)) + ") x",
                              p);
  } else if (offset > 0) {
    store::SqlParams p;
    const std::string where = ledgerWhere(p, tenantId, year, account);
    balance = store::countOf(db,
                             "SELECT coalesce(SUM(d - c), 0) FROM (SELECT l.debit_cents AS d, l.credit_cents AS c"
                             " FROM journal_lines l WHERE " + where + kLedgerOrder + " LIMIT " + p.integer(offset) + ") x",
                             p);
  }
  // At offset 0 the opening balance is 0, the start of the year.
  out.opening = fromCents(balance);
  // The page's lines from the index alone, then their entries.
  long from = offset, count = limit;
  if (fromEnd) {
    const long long start = out.total - offset - limit;
    from = static_cast<long>(std::max<long long>(0, start));
    count = static_cast<long>(std::max<long long>(0, limit + std::min<long long>(0, start)));
  }
  struct Row {
    std::string entryId;
    long long debit, credit;
  };
  std::vector<Row> rows;
  if (count > 0) {
    store::SqlParams p;
    const std::string where = ledgerWhere(p, tenantId, year, account);
    store::eachRow(db,
                   "SELECT l.entry_id, l.debit_cents, l.credit_cents FROM journal_lines l WHERE " + where +
                       (fromEnd ? kLedgerOrderDesc : kLedgerOrder) + " LIMIT " + p.integer(count) + " OFFSET " +
                       p.integer(from),
                   p, [&](const soci::row& row) {
                     rows.push_back({store::text(row, "entry_id"), store::integer(row, "debit_cents"),
                                     store::integer(row, "credit_cents")});
                   });
  }
  if (fromEnd) std::reverse(rows.begin(), rows.end());
  for (const auto& r : rows) {
    // The running balance starts from the opening and moves by debit less credit on each line, in
    // ledger order.
    balance += r.debit - r.credit;
    // Date, number and description stay empty until the entries are read below.
    out.lines.push_back({"", "", "", fromCents(r.debit), fromCents(r.credit), fromCents(balance)});
  }
  if (rows.empty()) return out;
  // An entry can have several lines on one account, so each id maps to every row it fills, while
  // the IN list names each id once.
  std::unordered_map<std::string, std::vector<std::size_t>> at;
  store::SqlParams p;
  std::string in;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto& slots = at[rows[i].entryId];
    if (slots.empty()) in += (in.empty() ? "" : ", ") + p.text(rows[i].entryId);
    slots.push_back(i);
  }
  store::eachRow(db,
                 "SELECT id, entry_date, number, description FROM journal_entries WHERE tenant_id = " + p.text(tenantId) +
                     " AND id IN (" + in + ")",
                 p, [&](const soci::row& row) {
                   // Each entry's fields are copied into every line it owns on the page.
                   for (const std::size_t i : at[store::text(row, "id")]) {
                     out.lines[i].date = store::text(row, "entry_date");
                     out.lines[i].number = store::text(row, "number");
                     out.lines[i].description = store::text(row, "description");
                   }
                 });
  return out;
}

void eachLedgerLine(store::Db& db, const std::string& tenantId, int year, const std::string& account,
                    const std::function<void(const LedgerLine&)>& f) {
  // One joined query in ledger order, with the balance running from zero at the start of the year.
  // The same LedgerLine is reused for every call, so f must copy whatever it keeps.
  store::SqlParams p;
  const std::string where = ledgerWhere(p, tenantId, year, account);
  long long balance = 0;
  LedgerLine line;
  store::eachRow(db,
                 "SELECT e.entry_date, e.number, e.description, l.debit_cents, l.credit_cents FROM journal_lines l"
                 " JOIN journal_entries e ON e.tenant_id = l.tenant_id AND e.id = l.entry_id WHERE " + where +
                     kLedgerOrder,
                 p, [&](const soci::row& row) {
                   const long long d = store::integer(row, "debit_cents"), c = store::integer(row, "credit_cents");
                   balance += d - c;
                   line.date = store::text(row, "entry_date");
                   line.number = store::text(row, "number");
                   line.description = store::text(row, "description");
                   line.debit = fromCents(d);
                   line.credit = fromCents(c);
                   line.balance = fromCents(balance);
                   f(line);
                 });
}

std::vector<MonthTotal> monthTotals(store::Db& db, const std::string& tenantId, int year, bool includeClosing) {
  std::vector<MonthTotal> out;
  store::SqlParams p;
  // With includeClosing, a month's closing and non-closing rows for an account add together. Rows
  // come ordered by month, then by account as text, not by accountCodeLess.
  store::eachRow(db,
                 "SELECT month, account, SUM(debit_cents) AS d, SUM(credit_cents) AS c FROM journal_month_totals"
                 " WHERE tenant_id = " + p.text(tenantId) + " AND year = " + p.integer(year) +
                     (includeClosing ? "" : " AND closing = 0") + " GROUP BY month, account ORDER BY month, account",
                 p, [&](const soci::row& row) {
                   const long long d = store::integer(row, "d"), c = store::integer(row, "c");
                   // Accounts whose month sums came back to zero are skipped.
                   if (d == 0 && c == 0) return;
                   out.push_back({static_cast<int>(store::integer(row, "month")),
                                  {store::text(row, "account"), fromCents(d), fromCents(c)}});
                 });
  return out;
}

long long unbalancedEntries(store::Db& db, const std::string& tenantId, int year) {
  store::SqlParams p;
  // Counts the balanced flag that insertEntry set, read through the partial index on unbalanced
  // entries.
  return store::countOf(db,
                        "SELECT COUNT(*) FROM journal_entries WHERE tenant_id = " + p.text(tenantId) +
                            " AND entry_date >= " + p.text(yearFrom(year)) + " AND entry_date <= " +
                            p.text(yearTo(year)) + " AND balanced = 0",
                        p);
}

long long entryCount(store::Db& db, const std::string& tenantId, int year) {
  long long n = 0;
  // The sum of the journals' last numbers is the year's entry count once numbering has run; a
  // journal with no entries adds 0.
  for (const auto j : kJournals) n += lastNumber(db, tenantId, year, std::string(j));
  return n;
}


bool vatSumsPending(store::Db& db, const std::string& tenantId) {
  store::SqlParams p;
  // True while any VAT month of the company is marked dirty.
  return store::countOf(db, "SELECT COUNT(*) FROM vat_dirty WHERE tenant_id = " + p.text(tenantId), p) > 0;
}

void sumVatMonths(store::Db& db, const std::string& tenantId) {
  std::vector<std::pair<int, int>> months;
  {
    store::SqlParams p;
    store::eachRow(db, "SELECT year, month FROM vat_dirty WHERE tenant_id = " + p.text(tenantId), p,
                   [&](const soci::row& row) {
                     months.emplace_back(static_cast<int>(store::integer(row, "year")),
                                         static_cast<int>(store::integer(row, "month")));
                   });
  }
  // Each dirty month's sums are deleted and rebuilt from its facts by kind and rate, so a month
  // whose facts are all gone ends with no rows.
  for (const auto& [year, month] : months) {
    {
      store::SqlParams p;
      store::exec(db,
                  "DELETE FROM vat_month_sums WHERE tenant_id = " + p.text(tenantId) + " AND year = " +
                      p.integer(year) + " AND month = " + p.integer(month),
                  p);
    }
    store::SqlParams p;
    const std::string t = p.text(tenantId), y = p.integer(year), m = p.integer(month);
    store::exec(db,
                "INSERT INTO vat_month_sums (tenant_id, year, month, kind, rate, base, tax) SELECT tenant_id, year,"
                " month, kind, rate, SUM(base), SUM(tax) FROM vat_facts WHERE tenant_id = " + t + " AND year = " + y +
                    " AND month = " + m + " GROUP BY tenant_id, year, month, kind, rate",
                p);
  }
  store::SqlParams p;
  // The marks are removed only after every dirty month has been summed again.
  store::exec(db, "DELETE FROM vat_dirty WHERE tenant_id = " + p.text(tenantId), p);
}

std::vector<VatMonth> storedVatReport(store::Db& db, const std::string& tenantId, int year, bool cashVat) {
  std::vector<VatSums> sums;
  {
    store::SqlParams p;
    // Under cash VAT the settlement kind is read alongside sales; otherwise the deferred-sale kind
    // is read.
    const std::string deferredOrSettled = p.integer(static_cast<int>(cashVat ? VatKind::settlement : VatKind::deferredSale));
    // Rates are summed per month across both kinds read, giving one row per month and rate.
    store::eachRow(db,
                   "SELECT month, rate, SUM(base) AS base, SUM(tax) AS tax FROM vat_month_sums WHERE tenant_id = " +
                       p.text(tenantId) + " AND year = " + p.integer(year) + " AND kind IN (" +
                       p.integer(static_cast<int>(VatKind::sale)) + ", " + deferredOrSettled +
                       ") GROUP BY month, rate",
                   p, [&](const soci::row& row) {
                     sums.push_back({VatSums::Kind::rate, static_cast<int>(store::integer(row, "month")),
                                     store::number(row, "rate"), store::number(row, "base"), store::number(row, "tax")});
                   });
  }
  {
    store::SqlParams p;
    // Withheld tax is summed per month, without rates.
    store::eachRow(db,
                   "SELECT month, SUM(tax) AS tax FROM vat_month_sums WHERE tenant_id = " + p.text(tenantId) +
                       " AND year = " + p.integer(year) + " AND kind = " +
                       p.integer(static_cast<int>(VatKind::withheld)) + " GROUP BY month",
                   p, [&](const soci::row& row) {
                     sums.push_back({VatSums::Kind::withheld, static_cast<int>(store::integer(row, "month")), 0, 0,
                                     store::number(row, "tax")});
                   });
  }
  {
    // Deductible VAT: the purchases area's rows of the year, read in place.
    store::SqlParams p;
    // Deductible tax per month comes straight from the purchases that are not void, with the month
    // taken from characters 6–7 of issue_date.
    store::eachRow(db,
                   "SELECT substr(issue_date, 6, 2) AS month, SUM(tax) AS tax FROM purchases WHERE tenant_id = " +
                       p.text(tenantId) + " AND issue_date >= " + p.text(yearFrom(year)) + " AND issue_date <= " +
                       p.text(yearTo(year)) + " AND status <> 'void' GROUP BY substr(issue_date, 6, 2)",
                   p, [&](const soci::row& row) {
                     sums.push_back({VatSums::Kind::deductible, std::atoi(store::text(row, "month").c_str()), 0, 0,
                                     store::number(row, "tax")});
                   });
  }
  // vatMonths turns these rate, withheld and deductible sums into the monthly report.
  return vatMonths(sums);
}

}  // namespace nimbora::accounting
