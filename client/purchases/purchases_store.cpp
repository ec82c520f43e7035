// The `purchases` table: one row per purchase, its lines kept whole as JSON. A supplier's
// reference is unique among the purchases that are not void (compared trimmed, in lower case).
#include <soci/soci.h>

#include "client/core/json_fields.hpp"
#include "client/purchases/purchases.hpp"
#include "client/store/sql_params.hpp"

namespace nimbora::purchases {

namespace {

// The names must match the ones purchaseFromRow reads by name. tenant_id and reference_key are
// written but never read back.
constexpr const char* kColumns =
    "id, supplier_id, supplier_name, supplier_nif, reference, issue_date, due_date, lines, net, tax, total, status,"
    " paid_at, payment_method, void_reason, notes, created_at";

// itemId is written only when set, and linesFrom reads a missing key as no item.
nlohmann::json linesJson(const std::vector<PurchaseLine>& lines) {
  auto out = nlohmann::json::array();
  for (const auto& l : lines) {
    nlohmann::json j{{"id", l.id},
                     {"description", l.description},
                     {"quantity", l.quantity},
                     {"unitPrice", l.unitPrice},
                     {"taxRate", l.taxRate}};
    if (l.itemId) j["itemId"] = *l.itemId;
    out.push_back(std::move(j));
  }
  return out;
}

// A column that is not an array yields no lines, entries that are not objects are skipped, and
// missing numbers read as 0.
std::vector<PurchaseLine> linesFrom(const std::string& text) {
  std::vector<PurchaseLine> out;
  const auto json = store::jsonColumn(text, nlohmann::json::array());
  if (!json.is_array()) return out;
  for (const auto& j : json) {
    if (!j.is_object()) continue;
    PurchaseLine l;
    l.id = core::jsonText(j, "id");
    l.itemId = core::jsonOptionalText(j, "itemId");
    l.description = core::jsonText(j, "description");
    l.quantity = core::jsonNumber(j, "quantity").value_or(0);
    l.unitPrice = core::jsonNumber(j, "unitPrice").value_or(0);
    l.taxRate = core::jsonNumber(j, "taxRate").value_or(0);
    out.push_back(std::move(l));
  }
  return out;
}

Purchase purchaseFromRow(const soci::row& row) {
  Purchase p;
  p.id = store::text(row, "id");
  p.supplierId = store::text(row, "supplier_id");
  p.supplierName = store::text(row, "supplier_name");
  p.supplierNif = store::text(row, "supplier_nif");
  p.reference = store::text(row, "reference");
  p.issueDate = store::text(row, "issue_date");
  p.dueDate = store::text(row, "due_date");
  p.lines = linesFrom(store::text(row, "lines"));
  p.net = store::number(row, "net");
  p.tax = store::number(row, "tax");
  p.total = store::number(row, "total");
  // A status text that no code matches reads as pending.
  p.status = statusFromCode(store::text(row, "status")).value_or(PurchaseStatus::pending);
  p.paidAt = store::optionalText(row, "paid_at");
  p.paymentMethod = store::optionalText(row, "payment_method");
  p.voidReason = store::optionalText(row, "void_reason");
  p.notes = store::optionalText(row, "notes");
  p.createdAt = store::text(row, "created_at");
  return p;
}

}  // namespace

const store::MigrationSet& purchasesSchema() {
  // The status CHECK admits only pending, paid and void, because overdue is derived. The unique
  // index covers only rows that are not void, so voiding a purchase frees its reference for reuse.
  static const store::MigrationSet set{
      "purchases",
      {
          store::sqlStep(1, "compras",
                         {
                             "CREATE TABLE purchases ("
                             " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                             " id TEXT NOT NULL,"
                             " supplier_id TEXT NOT NULL,"
                             " supplier_name TEXT NOT NULL,"
                             " supplier_nif TEXT NOT NULL,"
                             " reference TEXT NOT NULL,"
                             " reference_key TEXT NOT NULL,"
                             " issue_date TEXT NOT NULL,"
                             " due_date TEXT NOT NULL,"
                             " lines TEXT NOT NULL,"
                             " net DOUBLE PRECISION NOT NULL,"
                             " tax DOUBLE PRECISION NOT NULL,"
                             " total DOUBLE PRECISION NOT NULL,"
                             " status TEXT NOT NULL CHECK (status IN ('pending', 'paid', 'void')),"
                             " paid_at TEXT,"
                             " payment_method TEXT,"
                             " void_reason TEXT,"
                             " notes TEXT,"
                             " created_at TEXT NOT NULL,"
                             " PRIMARY KEY (tenant_id, id))",
                             "CREATE INDEX purchases_issue ON purchases (tenant_id, issue_date, created_at)",
                             // Another writer racing past the service's check still cannot store it twice.
                             "CREATE UNIQUE INDEX purchases_reference ON purchases (tenant_id, supplier_id, reference_key)"
                             " WHERE status <> 'void'",
                         }),
      }};
  return set;
}

// Values are appended in the same order as the column list below. reference_key is derived here
// from referenceKey, so callers never set it, and the status is written as its code.
void insertPurchase(store::Db& db, const std::string& tenantId, const Purchase& p) {
  store::SqlParams q;
  const std::string values =
      q.text(tenantId) + ", " + q.text(p.id) + ", " + q.text(p.supplierId) + ", " + q.text(p.supplierName) + ", " +
      q.text(p.supplierNif) + ", " + q.text(p.reference) + ", " + q.text(referenceKey(p.reference)) + ", " +
      q.text(p.issueDate) + ", " + q.text(p.dueDate) + ", " + q.text(store::jsonText(linesJson(p.lines))) + ", " +
      q.real(p.net) + ", " + q.real(p.tax) + ", " + q.real(p.total) + ", " + q.text(std::string(statusCode(p.status))) +
      ", " + q.optText(p.paidAt) + ", " + q.optText(p.paymentMethod) + ", " + q.optText(p.voidReason) + ", " +
      q.optText(p.notes) + ", " + q.text(p.createdAt);
  store::exec(db,
              "INSERT INTO purchases (tenant_id, id, supplier_id, supplier_name, supplier_nif, reference, reference_key,"
              " issue_date, due_date, lines,"
                  " net, tax, total, status, paid_at, payment_method, void_reason, notes, created_at) VALUES (" +
                  values + ")",
              q);
}

// Only status, paid_at, payment_method and void_reason change; lines, totals and reference stay.
// Unset optionals become NULL. Moving a row to void takes it out of the partial unique index.
void updatePurchaseState(store::Db& db, const std::string& tenantId, const Purchase& p) {
  store::SqlParams q;
  store::exec(db,
              "UPDATE purchases SET status = " + q.text(std::string(statusCode(p.status))) +
                  ", paid_at = " + q.optText(p.paidAt) + ", payment_method = " + q.optText(p.paymentMethod) +
                  ", void_reason = " + q.optText(p.voidReason) + " WHERE tenant_id = " + q.text(tenantId) +
                  " AND id = " + q.text(p.id),
              q);
}

// The row is keyed by tenant and id, and no row gives nullopt. The status comes back exactly as
// stored.
std::optional<Purchase> findPurchase(store::Db& db, const std::string& tenantId, const std::string& id) {
  store::SqlParams q;
  std::optional<Purchase> out;
  store::eachRow(db,
                 std::string("SELECT ") + kColumns + " FROM purchases WHERE tenant_id = " + q.text(tenantId) +
                     " AND id = " + q.text(id),
                 q, [&](const soci::row& row) { out = purchaseFromRow(row); });
  return out;
}

std::vector<Purchase> loadPurchases(store::Db& db, const std::string& tenantId,
                                    const std::optional<std::string>& supplierId) {
  store::SqlParams q;
  std::string sql = std::string("SELECT ") + kColumns + " FROM purchases WHERE tenant_id = " + q.text(tenantId);
  // Any given supplier id, even "", is added to the query; list passes nullopt for an empty one.
  if (supplierId) sql += " AND supplier_id = " + q.text(*supplierId);
  // Newest issue date first, then newest created, then id ascending as the last tie-break.
  sql += " ORDER BY issue_date DESC, created_at DESC, id";
  std::vector<Purchase> out;
  store::eachRow(db, sql, q, [&](const soci::row& row) { out.push_back(purchaseFromRow(row)); });
  return out;
}

}  // namespace nimbora::purchases
