// The store's own tables: companies, users and their memberships (named as the backend's
// tables), profile storage and the demo store's bookkeeping. Other areas keep their own sets.
#include <utility>
#include <vector>

#include "client/core/text.hpp"
#include "client/store/store.hpp"

namespace nimbora::store {

namespace {

std::string quoted(const std::string& identifier) {
  std::string out = "\"";
  for (char c : identifier) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Text stored before every field was checked at the boundary may hold bytes that are not UTF-8,
// and one such value stops the JSON of a whole list; each bad byte becomes U+FFFD.
void repairStoredText(Db& db) {
  std::vector<std::string> tables;
  {
    soci::rowset<std::string> rows = (db.prepare << "SELECT name FROM sqlite_master WHERE type = 'table'"
                                                    " AND name NOT LIKE 'sqlite_%' AND sql NOT LIKE '%WITHOUT ROWID%'");
    for (const auto& t : rows) tables.push_back(t);
  }
  for (const auto& table : tables) {
    std::vector<std::string> columns;
    {
      soci::rowset<std::string> rows = (db.prepare << "SELECT name FROM pragma_table_info(:t)", soci::use(table, "t"));
      for (const auto& c : rows) columns.push_back(c);
    }
    for (const auto& column : columns) {
      std::vector<std::pair<long long, std::string>> bad;
      {
        long long rowid = 0;
        std::string value;
        soci::statement st = (db.prepare << "SELECT rowid, " + quoted(column) + " FROM " + quoted(table) +
                                                " WHERE typeof(" + quoted(column) + ") = 'text'",
                              soci::into(rowid), soci::into(value));
        st.execute();
        while (st.fetch()) {
          if (!core::validUtf8(value)) bad.emplace_back(rowid, core::repairUtf8(value));
        }
      }
      for (auto& [rowid, value] : bad) {
        db << "UPDATE " + quoted(table) + " SET " + quoted(column) + " = :v WHERE rowid = :r", soci::use(value, "v"),
            soci::use(rowid, "r");
      }
    }
  }
}

}  // namespace

const MigrationSet& coreSchema() {
  static const MigrationSet set{
      "core",
      {
          sqlStep(1, "empresas, utilizadores, perfis e demonstração",
                  {
                      // Client-only fields of the company record (regime, AGT credentials'
                      // display values) are kept locally as well.
                      "CREATE TABLE tenants ("
                      " id TEXT PRIMARY KEY,"
                      " trade_name TEXT NOT NULL DEFAULT '',"
                      " legal_name TEXT NOT NULL DEFAULT '',"
                      " nif TEXT NOT NULL DEFAULT '',"
                      " address TEXT NOT NULL DEFAULT '',"
                      " city TEXT NOT NULL DEFAULT '',"
                      " province TEXT NOT NULL DEFAULT '',"
                      " phone TEXT NOT NULL DEFAULT '',"
                      " email TEXT NOT NULL DEFAULT '',"
                      " website TEXT,"
                      " logo_url TEXT,"
                      " brand_primary TEXT NOT NULL DEFAULT '#0a7d65',"
                      " brand_accent TEXT NOT NULL DEFAULT '#f26b1d',"
                      " tax_code TEXT NOT NULL DEFAULT 'IVA14',"
                      " cash_vat INTEGER NOT NULL DEFAULT 0 CHECK (cash_vat IN (0, 1)),"
                      " regime TEXT NOT NULL DEFAULT 'general'"
                      "  CHECK (regime IN ('general', 'simplified', 'exclusion')),"
                      " currency TEXT NOT NULL DEFAULT 'AOA' CHECK (currency IN ('AOA', 'USD', 'EUR')),"
                      " document_language TEXT NOT NULL DEFAULT 'pt' CHECK (document_language IN ('pt', 'en')),"
                      " withholding_rate DOUBLE PRECISION NOT NULL DEFAULT 6.5,"
                      " withholding_type TEXT,"
                      " modules TEXT NOT NULL DEFAULT '{}',"
                      " bank TEXT NOT NULL DEFAULT '{}',"
                      " tax_rates TEXT NOT NULL DEFAULT '[]',"
                      " print TEXT NOT NULL DEFAULT '{}',"
                      " templates TEXT NOT NULL DEFAULT '[]',"
                      " active_template_id TEXT NOT NULL DEFAULT 'sys-default',"
                      " establishments TEXT NOT NULL DEFAULT '[\"SEDE\"]',"
                      " einvoicing INTEGER NOT NULL DEFAULT 0 CHECK (einvoicing IN (0, 1)),"
                      " einvoicing_key TEXT,"
                      " agt_certificate TEXT NOT NULL DEFAULT '',"
                      " verified INTEGER NOT NULL DEFAULT 0 CHECK (verified IN (0, 1)),"
                      " suspended_at TEXT,"
                      " suspended_reason TEXT,"
                      " created_at TEXT NOT NULL,"
                      " updated_at TEXT NOT NULL)",
                      "CREATE INDEX tenants_nif ON tenants (nif)",
                      // Users: the backend's profiles plus what the demo sign-in keeps.
                      "CREATE TABLE profiles ("
                      " id TEXT PRIMARY KEY,"
                      " full_name TEXT NOT NULL DEFAULT '',"
                      " email TEXT NOT NULL DEFAULT '',"
                      " active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),"
                      " email_verified INTEGER CHECK (email_verified IN (0, 1)),"
                      " referrer TEXT,"
                      " salt TEXT,"
                      " password_hash TEXT,"
                      " created_at TEXT NOT NULL)",
                      "CREATE INDEX profiles_email ON profiles (email)",
                      "CREATE TABLE memberships ("
                      " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                      " user_id TEXT NOT NULL REFERENCES profiles (id) ON DELETE CASCADE,"
                      " role TEXT NOT NULL CHECK (role IN ('admin', 'billing', 'sales', 'readonly')),"
                      " active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),"
                      " created_at TEXT NOT NULL,"
                      " PRIMARY KEY (tenant_id, user_id))",
                      "CREATE INDEX memberships_user ON memberships (user_id)",
                      // The web view's local storage, per profile (browser or desktop user).
                      "CREATE TABLE profile_storage ("
                      " profile_id TEXT NOT NULL,"
                      " name TEXT NOT NULL,"
                      " value TEXT NOT NULL,"
                      " updated_at TEXT NOT NULL,"
                      " PRIMARY KEY (profile_id, name))",
                      // Which demo tables were seeded ("tenants", "users", "data.<company>"):
                      // a seed runs once, so later changes and deletions stay.
                      "CREATE TABLE demo_seed ("
                      " name TEXT PRIMARY KEY,"
                      " seeded_at TEXT NOT NULL)",
                      // Demo tables kept whole as JSON (demoRead/demoWrite).
                      "CREATE TABLE demo_tables ("
                      " name TEXT PRIMARY KEY,"
                      " value TEXT NOT NULL,"
                      " updated_at TEXT NOT NULL)",
                  }),
          sqlStep(2, "perfis de navegador emitidos pelo servidor",
                  {
                      // Times in ms since the epoch. Storage kept under ids nobody issued cannot
                      // be trusted (a page elsewhere may have planted them): it goes.
                      "CREATE TABLE browser_profiles ("
                      " id TEXT PRIMARY KEY,"
                      " created_ms BIGINT NOT NULL,"
                      " seen_ms BIGINT NOT NULL,"
                      " ended_ms BIGINT)",
                      "DELETE FROM profile_storage WHERE profile_id <> 'desktop'",
                  }),
          Migration{3, "texto guardado volta a ser UTF-8 válido", repairStoredText},
      }};
  return set;
}

}  // namespace nimbora::store
