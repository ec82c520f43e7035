// The documents area's tables: series, documents, the document event log and share links. Portable SQL: the
// same statements create the backend's tables on PostgreSQL. Lines, withholdings and receipt
// sources are JSON text, kept last in the row so that list scans never read them.
#include <initializer_list>
#include <string>

#include "client/documents/document_store.hpp"

namespace nimbora::documents {

namespace {

// "column = 'a' OR column = 'b' …": SQLite builds a temporary b-tree for every IN list of more
// than two values each time it checks a row, which would cost every insert four of them.
std::string oneOf(const char* column, std::initializer_list<const char*> values) {
  std::string out;
  for (const char* v : values) {
    if (!out.empty()) out += " OR ";
    out += std::string(column) + " = '" + v + "'";
  }
  return out;
}

const std::string kTypes = oneOf("type", {"FT", "FR", "FA", "TV", "AC", "AR", "RG", "FG", "GF", "AF", "RC", "NC", "ND",
                                          "PP", "OR", "GR", "GT"});
const std::string kStatuses = oneOf("status", {"draft", "pending", "partial", "paid", "void"});
const std::string kAgtStatuses = oneOf("agt_status", {"pending", "communicated", "error", "not_applicable"});
const std::string kCurrencies = oneOf("currency", {"AOA", "USD", "EUR"});

}  // namespace

const store::MigrationSet& documentsSchema() {
  static const store::MigrationSet set{
      "documents",
      {
          store::sqlStep(
              1, "séries, documentos e eventos de documentos",
              {
                  // Ids are unique per company only: simulated series are "agt-{code}" in every
                  // company that requests the same code.
                  "CREATE TABLE document_series ("
                  " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                  " id TEXT NOT NULL,"
                  " type TEXT NOT NULL,"
                  " code TEXT NOT NULL,"
                  " year INTEGER NOT NULL,"
                  " next_number BIGINT NOT NULL DEFAULT 1,"
                  " active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),"
                  " source TEXT NOT NULL CHECK (source IN ('agt', 'internal')),"
                  " establishment TEXT,"
                  " contingency TEXT CHECK (contingency IN ('N', 'C')),"
                  " first_number BIGINT NOT NULL DEFAULT 1 CHECK (first_number >= 1),"
                  " last_number BIGINT,"
                  " requested_at TEXT,"
                  " simulated INTEGER NOT NULL DEFAULT 0 CHECK (simulated IN (0, 1)),"
                  " origin TEXT,"
                  " agt_status TEXT CHECK (agt_status = 'A' OR agt_status = 'U' OR agt_status = 'F'),"
                  " created_at TEXT NOT NULL,"
                  " PRIMARY KEY (tenant_id, id),"
                  " CHECK (last_number IS NULL OR last_number >= first_number))",
                  // Two series never share a code within a type and year: numbering is by code.
                  "CREATE UNIQUE INDEX document_series_code ON document_series (tenant_id, type, year, code)",

                  "CREATE TABLE documents ("
                  " id TEXT PRIMARY KEY,"
                  " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                  " type TEXT NOT NULL CHECK (" + kTypes + "),"
                  " series_code TEXT NOT NULL DEFAULT '',"
                  " year INTEGER NOT NULL,"
                  " number BIGINT,"
                  " full_number TEXT NOT NULL,"
                  " status TEXT NOT NULL CHECK (" + kStatuses + "),"
                  " agt_status TEXT NOT NULL CHECK (" + kAgtStatuses + "),"
                  " customer_id TEXT NOT NULL DEFAULT '',"
                  " customer_name TEXT NOT NULL DEFAULT '',"
                  " customer_nif TEXT,"
                  " issue_date TEXT NOT NULL,"
                  " due_date TEXT NOT NULL DEFAULT '',"
                  " currency TEXT NOT NULL DEFAULT 'AOA' CHECK (" + kCurrencies + "),"
                  " exchange_rate DOUBLE PRECISION NOT NULL DEFAULT 1,"
                  " global_discount_pct DOUBLE PRECISION NOT NULL DEFAULT 0,"
                  " withholding_rate DOUBLE PRECISION NOT NULL DEFAULT 0,"
                  " withholding_type TEXT,"
                  " vat_withholding_pct DOUBLE PRECISION,"
                  " payment_method TEXT,"
                  " hash TEXT,"
                  " paid DOUBLE PRECISION NOT NULL DEFAULT 0,"
                  " total DOUBLE PRECISION NOT NULL DEFAULT 0,"
                  " net DOUBLE PRECISION NOT NULL DEFAULT 0,"
                  " tax DOUBLE PRECISION NOT NULL DEFAULT 0,"
                  " void_reason TEXT,"
                  " voided_at TEXT,"
                  " related_to TEXT,"
                  " print_count INTEGER NOT NULL DEFAULT 0,"
                  " contingency INTEGER CHECK (contingency IN (0, 1)),"
                  " simulated INTEGER NOT NULL DEFAULT 0 CHECK (simulated IN (0, 1)),"
                  " created_by TEXT,"
                  " created_at TEXT NOT NULL,"
                  " issued_at TEXT,"
                  " corrects_id TEXT,"
                  " rejected_document_no TEXT,"
                  // Full number, customer name and tax number in lower case, for the free-text filter.
                  " search_text TEXT NOT NULL DEFAULT '',"
                  " agt_message TEXT,"
                  " notes TEXT,"
                  " withholdings TEXT,"
                  " receipt_sources TEXT,"
                  " lines TEXT NOT NULL DEFAULT '[]',"
                  // A draft has no number; an issued document always has one.
                  " CHECK ((status = 'draft' AND number IS NULL) OR (status <> 'draft' AND number IS NOT NULL)))",
                  // No number twice in a series and year, whatever the code above it does. Dates
                  // follow numbers in a series, so it also gives a series' latest date.
                  "CREATE UNIQUE INDEX documents_number ON documents (tenant_id, type, series_code, year, number)",
                  // Pages read ids in index order, then 25 rows whole. The date index carries what
                  // the status, amount, series and text filters test (and the amount and due-date
                  // sorts), so a filtered page never reads the wide rows to decide what to show.
                  // Every index costs each issue a b-tree insert, so there are no more than these.
                  "CREATE INDEX documents_listing ON documents (tenant_id, issue_date, created_at, id, type, status,"
                  " due_date, total, series_code, search_text)",
                  // Counts of a type in given statuses (the tabs with a status filter), read whole.
                  "CREATE INDEX documents_type_status ON documents (tenant_id, type, status, due_date)",
                  "CREATE INDEX documents_customer ON documents (tenant_id, customer_id, issue_date)",
                  "CREATE INDEX documents_related ON documents (tenant_id, related_to) WHERE related_to IS NOT NULL",
                  "CREATE INDEX documents_full_number ON documents (tenant_id, full_number, created_at)",
                  "CREATE INDEX documents_customer_name ON documents (tenant_id, customer_name, created_at)",
                  // Counts and sums by type and status, kept by every write of a document
                  // (document_store.cpp), so that the count of a page and the invoiced sum need not
                  // walk 100 000 rows.
                  "CREATE TABLE document_tallies ("
                  " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                  " type TEXT NOT NULL,"
                  " status TEXT NOT NULL,"
                  " n BIGINT NOT NULL DEFAULT 0,"
                  " total_cents BIGINT NOT NULL DEFAULT 0,"
                  " PRIMARY KEY (tenant_id, type, status))",

                  // The history of an issued document: prints now, shares and views later.
                  "CREATE TABLE document_events ("
                  " id TEXT PRIMARY KEY,"
                  " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                  " document_id TEXT NOT NULL REFERENCES documents (id) ON DELETE CASCADE,"
                  " kind TEXT NOT NULL,"
                  " detail TEXT NOT NULL DEFAULT '{}',"
                  " at TEXT NOT NULL,"
                  " by_user TEXT,"
                  " by_name TEXT)",
                  "CREATE INDEX document_events_document ON document_events (document_id, at)",
              }),
          // A store made by the first form of step 1 (IN-list checks, more indexes, no tallies)
          // is brought to the same indexes and tallies; on any other store this changes nothing.
          store::sqlStep(
              2, "contagens de documentos e índices das listas",
              {
                  "CREATE TABLE IF NOT EXISTS document_tallies ("
                  " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                  " type TEXT NOT NULL,"
                  " status TEXT NOT NULL,"
                  " n BIGINT NOT NULL DEFAULT 0,"
                  " total_cents BIGINT NOT NULL DEFAULT 0,"
                  " PRIMARY KEY (tenant_id, type, status))",
                  "DELETE FROM document_tallies",
                  "INSERT INTO document_tallies (tenant_id, type, status, n, total_cents)"
                  " SELECT tenant_id, type, status, count(*), sum(CAST(round(total * 100) AS BIGINT))"
                  " FROM documents GROUP BY tenant_id, type, status",
                  "DROP INDEX IF EXISTS documents_series_date",
                  "DROP INDEX IF EXISTS documents_issue_date",
                  "DROP INDEX IF EXISTS documents_type_status",
                  "DROP INDEX IF EXISTS documents_due_date",
                  "DROP INDEX IF EXISTS documents_total",
                  "DROP INDEX IF EXISTS documents_series_code",
                  "CREATE INDEX IF NOT EXISTS documents_listing ON documents (tenant_id, issue_date, created_at, id,"
                  " type, status, due_date, total, series_code, search_text)",
                  "CREATE INDEX IF NOT EXISTS documents_type_status ON documents (tenant_id, type, status, due_date)",
              }),
          // The key of the request that issued a document: one document per key in a company.
          store::sqlStep(
              3, "chave do pedido de emissão",
              {
                  "ALTER TABLE documents ADD COLUMN issue_key TEXT",
                  "CREATE UNIQUE INDEX documents_issue_key ON documents (tenant_id, issue_key)"
                  " WHERE issue_key IS NOT NULL",
              }),
          // What lets every sort and filter of the hub read an index at 100 000 documents. These
          // are the local store's own (SQLite): the hosted database does the same with pg_trgm.
          store::sqlStep(
              4, "pesquisa de texto e índices das listas de documentos",
              {
                  // Any part of a number, a name or a tax number, from three characters, without
                  // reading every row: a trigram index over search_text, kept in step by triggers.
                  // It reads the documents table by rowid: a VACUUM must be followed by 'rebuild'.
                  "CREATE VIRTUAL TABLE documents_search USING fts5(search_text, content = 'documents',"
                  " content_rowid = 'rowid', tokenize = 'trigram')",
                  "CREATE TRIGGER documents_search_insert AFTER INSERT ON documents BEGIN"
                  " INSERT INTO documents_search (rowid, search_text) VALUES (new.rowid, new.search_text); END",
                  "CREATE TRIGGER documents_search_delete AFTER DELETE ON documents BEGIN"
                  " INSERT INTO documents_search (documents_search, rowid, search_text)"
                  " VALUES ('delete', old.rowid, old.search_text); END",
                  "CREATE TRIGGER documents_search_update AFTER UPDATE OF search_text ON documents"
                  " WHEN old.search_text IS NOT new.search_text BEGIN"
                  " INSERT INTO documents_search (documents_search, rowid, search_text)"
                  " VALUES ('delete', old.rowid, old.search_text);"
                  " INSERT INTO documents_search (rowid, search_text) VALUES (new.rowid, new.search_text); END",
                  "INSERT INTO documents_search (documents_search) VALUES ('rebuild')",
                  // Documents per day, type and stored status: a deep page by date starts at the
                  // right day instead of stepping over tens of thousands of index entries, and a
                  // date range counts without walking its rows.
                  "CREATE TABLE document_days ("
                  " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                  " issue_date TEXT NOT NULL,"
                  " type TEXT NOT NULL,"
                  " status TEXT NOT NULL,"
                  " n INTEGER NOT NULL DEFAULT 0,"
                  " PRIMARY KEY (tenant_id, issue_date, type, status)) WITHOUT ROWID",
                  "CREATE TRIGGER document_days_insert AFTER INSERT ON documents BEGIN"
                  " INSERT INTO document_days (tenant_id, issue_date, type, status, n)"
                  " VALUES (new.tenant_id, new.issue_date, new.type, new.status, 1)"
                  " ON CONFLICT (tenant_id, issue_date, type, status) DO UPDATE SET n = n + 1; END",
                  "CREATE TRIGGER document_days_delete AFTER DELETE ON documents BEGIN"
                  " UPDATE document_days SET n = n - 1 WHERE tenant_id = old.tenant_id"
                  " AND issue_date = old.issue_date AND type = old.type AND status = old.status; END",
                  "CREATE TRIGGER document_days_update AFTER UPDATE OF issue_date, type, status ON documents"
                  " WHEN old.issue_date IS NOT new.issue_date OR old.type IS NOT new.type"
                  " OR old.status IS NOT new.status BEGIN"
                  " UPDATE document_days SET n = n - 1 WHERE tenant_id = old.tenant_id"
                  " AND issue_date = old.issue_date AND type = old.type AND status = old.status;"
                  " INSERT INTO document_days (tenant_id, issue_date, type, status, n)"
                  " VALUES (new.tenant_id, new.issue_date, new.type, new.status, 1)"
                  " ON CONFLICT (tenant_id, issue_date, type, status) DO UPDATE SET n = n + 1; END",
                  "INSERT INTO document_days (tenant_id, issue_date, type, status, n)"
                  " SELECT tenant_id, issue_date, type, status, count(*) FROM documents"
                  " GROUP BY tenant_id, issue_date, type, status",
                  // The search left the listing index (narrower: deep pages step faster); the
                  // amount and due-date sorts get their own; ties sort by creation, then id.
                  "DROP INDEX documents_listing",
                  "CREATE INDEX documents_listing ON documents (tenant_id, issue_date, created_at, id, type, status,"
                  " due_date, total, series_code)",
                  "CREATE INDEX documents_total ON documents (tenant_id, total, created_at, id)",
                  "CREATE INDEX documents_due_date ON documents (tenant_id, due_date, created_at, id)",
                  "DROP INDEX documents_customer_name",
                  "CREATE INDEX documents_customer_name ON documents (tenant_id, customer_name, created_at, id)",
                  "DROP INDEX documents_full_number",
                  "CREATE INDEX documents_full_number ON documents (tenant_id, full_number, created_at, id)",
              }),
          // The code sorts. By status (as read) and by AGT status each status is read newest
          // first from its own range, with the columns that split unpaid documents into overdue
          // or not; type and series sort like the other columns, ties by creation.
          store::sqlStep(5, "índices das listas de documentos por estado, tipo e série",
                         {
                             "CREATE INDEX documents_status ON documents (tenant_id, status, issue_date, created_at, id,"
                             " type, due_date)",
                             "CREATE INDEX documents_agt_status ON documents (tenant_id, agt_status, issue_date,"
                             " created_at, id)",
                             "CREATE INDEX documents_type ON documents (tenant_id, type, created_at, id)",
                             "CREATE INDEX documents_series ON documents (tenant_id, series_code, created_at, id)",
                         }),
          // Share links. A link is found by the SHA-256 of its token (token_key), never by the
          // token itself; at most one link of a document is not revoked.
          store::sqlStep(
              6, "links de partilha de documentos",
              {
                  "CREATE TABLE document_links ("
                  " token_key TEXT PRIMARY KEY,"
                  " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                  " document_id TEXT NOT NULL REFERENCES documents (id) ON DELETE CASCADE,"
                  " token TEXT NOT NULL,"
                  " views BIGINT NOT NULL DEFAULT 0,"
                  " last_viewed_at TEXT,"
                  " created_at TEXT NOT NULL,"
                  " revoked INTEGER NOT NULL DEFAULT 0 CHECK (revoked IN (0, 1)))",
                  "CREATE UNIQUE INDEX document_links_active ON document_links (tenant_id, document_id)"
                  " WHERE revoked = 0",
              }),
      }};
  return set;
}

}  // namespace nimbora::documents
