// The `stock_movements` table and the stock effect over it and the products' stock column.
// `seq` orders a company's movements as they were written (several share one timestamp).
#include <algorithm>
#include <cmath>

#include <soci/soci.h>

#include "client/companies/company_json.hpp"
#include "client/core/clock.hpp"
#include "client/core/app_error.hpp"
#include "client/core/jsnumber.hpp"
#include "client/core/random.hpp"
#include "client/store/sql_params.hpp"
#include "client/stock/stock.hpp"

namespace nimbora::stock {

namespace {

// Every column a movement carries besides tenant_id and seq. insertMovementAt binds its values by
// position in this same order, so adding or reordering a column here needs the matching change
// there; movementFromRow reads by name and does not depend on the order.
constexpr const char* kColumns = "id, created_at, item_id, item_name, kind, qty, balance, reference, reason, user_name";

StockMovement movementFromRow(const soci::row& row) {
  StockMovement m;
  m.id = store::text(row, "id");
  m.date = store::text(row, "created_at");
  m.itemId = store::text(row, "item_id");
  m.itemName = store::text(row, "item_name");
  // A kind code that kindFromCode does not recognise is read as an inward movement, so one such
  // row does not fail the whole load.
  m.kind = kindFromCode(store::text(row, "kind")).value_or(MovementKind::in);
  m.qty = store::number(row, "qty");
  m.balance = store::number(row, "balance");
  m.reference = store::optionalText(row, "reference");
  m.reason = store::optionalText(row, "reason");
  m.userName = store::text(row, "user_name");
  return m;
}

// 4 base-36 characters from the OS generator.
std::string randomSuffix() {
  static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // The hex text is parsed as one number and written out least significant digit first, always
  // four characters with zero padding. If v were 255, the loop yields 3 (255 % 36), then 7 (255 /
  // 36 = 7), then 0 and 0, giving "3700".
  const std::string hex = core::randomHex(4);
  unsigned long v = std::stoul(hex, nullptr, 16);
  std::string out;
  for (int i = 0; i < 4; ++i) {
    out += digits[v % 36];
    v /= 36;
  }
  return out;
}

// One product's stock as applyEffect reads it; stock is empty when the column is NULL, and the
// callers then treat it as zero.
struct StockRow {
  std::string id;
  std::string name;
  std::string kind;
  std::optional<double> stock;
};

// The rows of these products (each id once), in no particular order.
std::vector<StockRow> stockRows(store::Db& db, const std::string& tenantId, const std::vector<std::string>& ids) {
  store::SqlParams p;
  const std::string tenant = p.text(tenantId);
  const std::string list = p.list(ids, [](const std::string& id) { return id; });
  std::vector<StockRow> out;
  // Ids with no row for this tenant are simply absent from the result, and that is how applyEffect
  // drops unknown products.
  store::eachRow(db, "SELECT id, name, kind, stock FROM items WHERE tenant_id = " + tenant + " AND id IN (" + list + ")", p,
                 [&](const soci::row& row) {
                   StockRow r{store::text(row, "id"), store::text(row, "name"), store::text(row, "kind"), std::nullopt};
                   if (row.get_indicator("stock") != soci::i_null) r.stock = store::number(row, "stock");
                   out.push_back(std::move(r));
                 });
  return out;
}

// Writes an absolute balance, not a delta; the caller computes the new figure from the stock it
// read earlier.
void setStock(store::Db& db, const std::string& tenantId, const std::string& itemId, double stock) {
  store::SqlParams p;
  store::exec(db,
              "UPDATE items SET stock = " + p.real(stock) + " WHERE tenant_id = " + p.text(tenantId) + " AND id = " +
                  p.text(itemId),
              p);
}

long long lastSeq(store::Db& db, const std::string& tenantId) {
  store::SqlParams p;
  // COALESCE makes a tenant with no movements answer 0, so its first movement gets seq 1.
  return store::countOf(db, "SELECT COALESCE(MAX(seq), 0) FROM stock_movements WHERE tenant_id = " + p.text(tenantId),
                        p);
}

void insertMovementAt(store::Db& db, const std::string& tenantId, const StockMovement& m, long long seq) {
  store::SqlParams p;
  const std::string values = p.text(tenantId) + ", " + p.integer(seq) + ", " + p.text(m.id) + ", " + p.text(m.date) +
                             ", " + p.text(m.itemId) + ", " + p.text(m.itemName) + ", " +
                             p.text(std::string(kindCode(m.kind))) + ", " + p.real(m.qty) + ", " + p.real(m.balance) +
                             ", " + p.optText(m.reference) + ", " + p.optText(m.reason) + ", " + p.text(m.userName);
  // The primary key is (tenant_id, seq), so inserting a seq the tenant already has fails instead
  // of placing two movements at one position.
  store::exec(db,
              std::string("INSERT INTO stock_movements (tenant_id, seq, ") + kColumns + ") VALUES (" + values + ")", p);
}

}  // namespace

// Ids look like m-<epoch milliseconds>-<suffix>. Movements written in one effect share the same
// now, so only the random suffix tells them apart.
std::string newMovementId(core::TimePoint now) { return "m-" + std::to_string(core::epochMs(now)) + "-" + randomSuffix(); }

const store::MigrationSet& stockSchema() {
  // Built once on the first call and returned by reference after that. The index on (tenant_id,
  // item_id, seq) matches the filter and ordering of loadItemMovements.
  static const store::MigrationSet set{
      "stock",
      {
          store::sqlStep(1, "movimentos de stock",
                         {
                             "CREATE TABLE stock_movements ("
                             " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                             " seq BIGINT NOT NULL,"
                             " id TEXT NOT NULL,"
                             " created_at TEXT NOT NULL,"
                             " item_id TEXT NOT NULL,"
                             " item_name TEXT NOT NULL,"
                             " kind TEXT NOT NULL,"
                             " qty DOUBLE PRECISION NOT NULL,"
                             " balance DOUBLE PRECISION NOT NULL,"
                             " reference TEXT,"
                             " reason TEXT,"
                             " user_name TEXT NOT NULL,"
                             " PRIMARY KEY (tenant_id, seq))",
                             "CREATE INDEX stock_movements_item ON stock_movements (tenant_id, item_id, seq)",
                         }),
      }};
  return set;
}

bool inventoryOn(store::Db& db, const std::string& tenantId) {
  store::SqlParams p;
  std::optional<std::string> text;
  store::eachRow(db, "SELECT modules FROM tenants WHERE id = " + p.text(tenantId), p,
                 [&](const soci::row& row) { text = store::optionalText(row, "modules"); });
  // With no tenant row or a NULL modules column, the inventory module counts as on. Otherwise the
  // JSON decides, with an empty object as jsonColumn's fallback.
  if (!text) return true;
  return companies::modulesFromJson(store::jsonColumn(*text, nlohmann::json::object())).inventory;
}

void insertMovement(store::Db& db, const std::string& tenantId, const StockMovement& m) {
  // Appends after the tenant's highest seq, so the new movement sorts last in both loaders.
  insertMovementAt(db, tenantId, m, lastSeq(db, tenantId) + 1);
}

std::vector<StockMovement> loadMovements(store::Db& db, const std::string& tenantId, int limit) {
  store::SqlParams p;
  std::vector<StockMovement> out;
  // Newest first by seq, capped at limit; seq keeps the written order where created_at values tie.
  store::eachRow(db,
                 std::string("SELECT ") + kColumns + " FROM stock_movements WHERE tenant_id = " + p.text(tenantId) +
                     " ORDER BY seq DESC LIMIT " + p.integer(limit),
                 p, [&](const soci::row& row) { out.push_back(movementFromRow(row)); });
  return out;
}

std::vector<StockMovement> loadItemMovements(store::Db& db, const std::string& tenantId, const std::string& itemId) {
  store::SqlParams p;
  std::vector<StockMovement> out;
  store::eachRow(db,
                 std::string("SELECT ") + kColumns + " FROM stock_movements WHERE tenant_id = " + p.text(tenantId) +
                     " AND item_id = " + p.text(itemId) + " ORDER BY seq",
                 p, [&](const soci::row& row) { out.push_back(movementFromRow(row)); });
  return out;
}

void applyEffect(store::Db& db, const std::string& tenantId, const std::vector<EffectLine>& lines,
                 const Effect& effect) {
  // Nothing is read or written when there are no lines or the tenant has inventory switched off.
  if (lines.empty() || !inventoryOn(db, tenantId)) return;
  // Quantities per product, in the order the lines first name them; one read for all of them.
  std::vector<std::pair<std::string, double>> summed;
  for (const auto& l : lines) {
    // Non-finite quantities are skipped. Example: lines A 2, B 1, A 3 sum to [(A, 5), (B, 1)].
    if (!std::isfinite(l.quantity)) continue;
    auto at = std::find_if(summed.begin(), summed.end(), [&](const auto& w) { return w.first == l.itemId; });
    if (at != summed.end()) at->second += l.quantity;
    else summed.emplace_back(l.itemId, l.quantity);
  }
  if (summed.empty()) return;
  std::vector<std::string> ids;
  for (const auto& w : summed) ids.push_back(w.first);
  auto rows = stockRows(db, tenantId, ids);
  std::vector<std::pair<StockRow, double>> wanted;
  for (const auto& [id, quantity] : summed) {
    auto row = std::find_if(rows.begin(), rows.end(), [&](const StockRow& r) { return r.id == id; });
    // Only items of kind product keep stock; services and ids without a row are dropped. Each id
    // appears once in summed, so no row is moved out of rows twice.
    if (row != rows.end() && row->kind == "product") wanted.emplace_back(std::move(*row), quantity);
  }
  if (wanted.empty()) return;
  // The whole check runs before any write, so one short product refuses the effect with no stock
  // changed. A NULL stock counts as 0, and asking for 5 against a stock of 3 throws
  // insufficient_stock.
  if (effect.sign < 0 && effect.check) {
    for (const auto& [row, quantity] : wanted) {
      const double stock = row.stock.value_or(0);
      if (stock < quantity) {
        throw core::AppError("Stock insuficiente de \"" + row.name + "\": disponível " + core::jsNumberText(stock) +
                                 ", pedido " + core::jsNumberText(quantity) + ".",
                             "insufficient_stock");
      }
    }
  }
  // seq is read once and then incremented per product, so one effect's movements get consecutive
  // numbers in the order the lines first named the products.
  long long seq = lastSeq(db, tenantId);
  for (const auto& [row, quantity] : wanted) {
    // The sign turns the summed quantity into a delta, and the result is rounded and floored at
    // zero. Example: stock 3, sign -1 and quantity 5 with no check give 3 - 5 = -2, stored as 0,
    // while the movement still records -5.
    const double balance = std::max(0.0, roundQuantity(row.stock.value_or(0) + effect.sign * quantity));
    setStock(db, tenantId, row.id, balance);
    StockMovement m;
    m.id = newMovementId(effect.now);
    m.date = core::isoTimestamp(effect.now);
    m.itemId = row.id;
    m.itemName = row.name;
    m.kind = effect.kind;
    m.qty = roundQuantity(effect.sign * quantity);
    m.balance = balance;
    m.reference = effect.reference;
    m.userName = effect.userName;
    insertMovementAt(db, tenantId, m, ++seq);
  }
}

}  // namespace nimbora::stock
