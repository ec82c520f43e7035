// The `suppliers` table: one row per supplier of a company, one NIF per company.
#include <soci/soci.h>

#include "client/documents/rules.hpp"
#include "client/store/sql_params.hpp"
#include "client/suppliers/suppliers.hpp"

namespace nimbora::suppliers {

namespace {

// These are the columns read back, in SELECT order; sort_name is written but never read.
constexpr const char* kColumns =
    "id, name, nif, email, phone, address, city, country, payment_terms_days, notes, active";

// country is nullable in the table, so NULL or empty both come back as "AO"; active is read with a
// default of true.
Supplier supplierFromRow(const soci::row& row) {
  Supplier s;
  s.id = store::text(row, "id");
  s.name = store::text(row, "name");
  s.nif = store::text(row, "nif");
  s.email = store::text(row, "email");
  s.phone = store::text(row, "phone");
  s.address = store::text(row, "address");
  s.city = store::text(row, "city");
  s.country = store::text(row, "country", "AO");
  if (s.country.empty()) s.country = "AO";
  s.paymentTermsDays = static_cast<int>(store::integer(row, "payment_terms_days"));
  s.notes = store::optionalText(row, "notes");
  s.active = store::flag(row, "active", true);
  return s;
}

// The written columns with their bound values, in kColumns' order after the id.
std::vector<std::pair<std::string, std::string>> columnsOf(store::SqlParams& p, const Supplier& s) {
  // Each p.text or p.integer call binds a value and returns its placeholder, and a braced list
  // evaluates its elements left to right, so the placeholders follow this order. sort_name holds
  // the lower-cased name that loadSuppliers sorts by.
  return {{"name", p.text(s.name)},
          {"nif", p.text(s.nif)},
          {"email", p.text(s.email)},
          {"phone", p.text(s.phone)},
          {"address", p.text(s.address)},
          {"city", p.text(s.city)},
          {"country", p.text(s.country)},
          {"payment_terms_days", p.integer(s.paymentTermsDays)},
          {"notes", p.optText(s.notes)},
          {"active", p.integer(s.active ? 1 : 0)},
          {"sort_name", p.text(documents::lowerText(s.name))}};
}

}  // namespace

// Built once, on the first call. The single step creates the table and a unique index on
// (tenant_id, nif), which refuses a second supplier with the same NIF in one company; rows go with
// their tenant through ON DELETE CASCADE.
const store::MigrationSet& suppliersSchema() {
  static const store::MigrationSet set{
      "suppliers",
      {
          store::sqlStep(1, "fornecedores",
                         {
                             "CREATE TABLE suppliers ("
                             " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                             " id TEXT NOT NULL,"
                             " name TEXT NOT NULL,"
                             " nif TEXT NOT NULL,"
                             " email TEXT NOT NULL DEFAULT '',"
                             " phone TEXT NOT NULL DEFAULT '',"
                             " address TEXT NOT NULL DEFAULT '',"
                             " city TEXT NOT NULL DEFAULT '',"
                             " country TEXT,"
                             " payment_terms_days INTEGER NOT NULL DEFAULT 30,"
                             " notes TEXT,"
                             " active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),"
                             " sort_name TEXT NOT NULL DEFAULT '',"
                             " PRIMARY KEY (tenant_id, id))",
                             "CREATE UNIQUE INDEX suppliers_nif ON suppliers (tenant_id, nif)",
                         }),
      }};
  return set;
}

void insertSupplier(store::Db& db, const std::string& tenantId, const Supplier& s) {
  store::SqlParams p;
  // tenant_id and id are bound first, so their placeholders come before those of columnsOf,
  // matching the order of names.
  std::string names = "tenant_id, id", values = p.text(tenantId) + ", " + p.text(s.id);
  for (const auto& [column, param] : columnsOf(p, s)) {
    names += ", " + column;
    values += ", " + param;
  }
  store::exec(db, "INSERT INTO suppliers (" + names + ") VALUES (" + values + ")", p);
}

void replaceSupplier(store::Db& db, const std::string& tenantId, const Supplier& s) {
  store::SqlParams p;
  std::string set;
  // Every column except tenant_id and id is overwritten, so the caller passes a full record, not a
  // patch.
  for (const auto& [column, param] : columnsOf(p, s)) set += (set.empty() ? "" : ", ") + column + " = " + param;
  store::exec(db, "UPDATE suppliers SET " + set + " WHERE tenant_id = " + p.text(tenantId) + " AND id = " + p.text(s.id),
              p);
}

// The primary key (tenant_id, id) allows at most one row, so the callback runs zero or one time;
// zero leaves the result empty.
std::optional<Supplier> findSupplier(store::Db& db, const std::string& tenantId, const std::string& id) {
  store::SqlParams p;
  std::optional<Supplier> out;
  store::eachRow(db,
                 std::string("SELECT ") + kColumns + " FROM suppliers WHERE tenant_id = " + p.text(tenantId) +
                     " AND id = " + p.text(id),
                 p, [&](const soci::row& row) { out = supplierFromRow(row); });
  return out;
}

// Ordered by the lower-cased name, with id breaking ties between equal names; a tenant with no
// rows gives an empty vector, which the demo seed reads as not yet seeded.
std::vector<Supplier> loadSuppliers(store::Db& db, const std::string& tenantId) {
  store::SqlParams p;
  std::vector<Supplier> out;
  store::eachRow(db,
                 std::string("SELECT ") + kColumns + " FROM suppliers WHERE tenant_id = " + p.text(tenantId) +
                     " ORDER BY sort_name, id",
                 p, [&](const soci::row& row) { out.push_back(supplierFromRow(row)); });
  return out;
}

}  // namespace nimbora::suppliers
