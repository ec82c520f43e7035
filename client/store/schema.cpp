// The store's own tables: companies, users and their memberships (named as the backend's
// tables), profile storage and the demo store's bookkeeping. Other areas keep their own sets.
#include "client/store/store.hpp"

namespace nimbora::store {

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
      }};
  return set;
}

}  // namespace nimbora::store
