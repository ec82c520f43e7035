// The documents area's tables: series, documents and the document event log. Portable SQL: the
// same statements create the backend's tables on PostgreSQL. Lines, withholdings and receipt
// sources are JSON text, kept last in the row so that list scans never read them.
#include "client/documents/document_store.hpp"

namespace nimbora::documents {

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
                  " agt_status TEXT CHECK (agt_status IN ('A', 'U', 'F')),"
                  " created_at TEXT NOT NULL,"
                  " PRIMARY KEY (tenant_id, id),"
                  " CHECK (last_number IS NULL OR last_number >= first_number))",
                  // Two series never share a code within a type and year: numbering is by code.
                  "CREATE UNIQUE INDEX document_series_code ON document_series (tenant_id, type, year, code)",

                  "CREATE TABLE documents ("
                  " id TEXT PRIMARY KEY,"
                  " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                  " type TEXT NOT NULL CHECK (type IN ('FT', 'FR', 'FA', 'TV', 'AC', 'AR', 'RG', 'FG', 'GF',"
                  "  'AF', 'RC', 'NC', 'ND', 'PP', 'OR', 'GR', 'GT')),"
                  " series_code TEXT NOT NULL DEFAULT '',"
                  " year INTEGER NOT NULL,"
                  " number BIGINT,"
                  " full_number TEXT NOT NULL,"
                  " status TEXT NOT NULL CHECK (status IN ('draft', 'pending', 'partial', 'paid', 'void')),"
                  " agt_status TEXT NOT NULL"
                  "  CHECK (agt_status IN ('pending', 'communicated', 'error', 'not_applicable')),"
                  " customer_id TEXT NOT NULL DEFAULT '',"
                  " customer_name TEXT NOT NULL DEFAULT '',"
                  " customer_nif TEXT,"
                  " issue_date TEXT NOT NULL,"
                  " due_date TEXT NOT NULL DEFAULT '',"
                  " currency TEXT NOT NULL DEFAULT 'AOA' CHECK (currency IN ('AOA', 'USD', 'EUR')),"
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
                  // No number twice in a series and year, whatever the code above it does.
                  "CREATE UNIQUE INDEX documents_number ON documents (tenant_id, type, series_code, year, number)",
                  // The latest date of a series (dates follow numbers).
                  "CREATE INDEX documents_series_date ON documents (tenant_id, type, series_code, issue_date)",
                  // The default order of lists and pages, and the period filter.
                  "CREATE INDEX documents_issue_date ON documents (tenant_id, issue_date, created_at, id)",
                  "CREATE INDEX documents_customer ON documents (tenant_id, customer_id, issue_date)",
                  "CREATE INDEX documents_related ON documents (tenant_id, related_to)",
                  "CREATE INDEX documents_type_status ON documents (tenant_id, type, status, issue_date)",
                  // The other sort columns of a page.
                  "CREATE INDEX documents_full_number ON documents (tenant_id, full_number, created_at)",
                  "CREATE INDEX documents_customer_name ON documents (tenant_id, customer_name, created_at)",
                  "CREATE INDEX documents_due_date ON documents (tenant_id, due_date, created_at)",
                  "CREATE INDEX documents_total ON documents (tenant_id, total, created_at)",
                  "CREATE INDEX documents_series_code ON documents (tenant_id, series_code, created_at)",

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
      }};
  return set;
}

}  // namespace nimbora::documents
