#pragma once
// Inventory: stock movements, the stock service (history and manual adjustments) and the stock
// effect documents apply when they are issued and voided. Stock changes only through movements;
// each one records the signed quantity and the product's stock after it, and each is written in
// the same transaction as what caused it, so that an issue refused for lack of stock leaves the
// stock and the history as they were.
//
// The whole feature belongs to the company module `inventory`: while it is off, documents move
// no stock.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/clock.hpp"
#include "client/core/context.hpp"
#include "client/core/csv.hpp"
#include "client/documents/document.hpp"
#include "client/store/store.hpp"

namespace nimbora::stock {

enum class MovementKind { sale, return_, void_, in, out, count, purchase, purchase_void };

std::string_view kindCode(MovementKind kind);  // "sale", "return", "void", …
std::optional<MovementKind> kindFromCode(std::string_view code);
std::string_view kindLabel(MovementKind kind);  // "Venda", "Devolução", …
std::string_view kindTone(MovementKind kind);   // info, success, neutral, warning, brand

struct StockMovement {
  std::string id;    // "m-" + epoch ms + "-" + 4 base-36 characters
  std::string date;  // ISO 8601 timestamp
  std::string itemId;
  std::string itemName;
  MovementKind kind = MovementKind::in;
  double qty = 0;      // signed: positive adds to stock
  double balance = 0;  // the product's stock after it
  std::optional<std::string> reference;
  std::optional<std::string> reason;
  std::string userName;
  bool operator==(const StockMovement&) const = default;
};

// ---- Stock states ----

enum class StockState { out, low, all };
// Absent figures count as 0: at or below 0 is `out`, at or below the minimum `low`.
StockState stockState(std::optional<double> stock, std::optional<double> minStock);
std::string_view stateKey(StockState state);    // "out", "low", "all"
std::string_view stateLabel(StockState state);  // "Sem stock", "Abaixo do mínimo", "Em stock"
std::string_view stateTone(StockState state);   // danger, warning, success

// Quantities are kept to 3 decimals (Math.round(x * 1000) / 1000).
double roundQuantity(double x);

// ---- Service ----

struct Adjustment {
  std::string itemId;
  std::string mode;  // "in", "out" or "count"
  double qty = 0;
  std::string reason;
};

class StockService {
 public:
  virtual ~StockService() = default;
  // The company's movements, newest first, at most 1000.
  virtual std::vector<StockMovement> movements(core::Context& ctx) = 0;
  // One product's movements, oldest first: each balance is the running stock.
  virtual std::vector<StockMovement> history(core::Context& ctx, const std::string& itemId) = 0;
  // Records a manual movement (needs items.write); the product's stock after it.
  // AppError not_found "Produto não encontrado." or validation with the adjustment's message.
  virtual double adjust(core::Context& ctx, const Adjustment& adjustment) = 0;
};

// ---- The stock effect (inside the caller's transaction) ----

struct EffectLine {
  std::string itemId;
  double quantity = 0;
};

struct Effect {
  int sign = -1;  // +1 adds, -1 removes
  MovementKind kind = MovementKind::sale;
  std::optional<std::string> reference;
  bool check = true;  // with sign -1: refuse what the stock cannot give
  std::string userName = "Sistema";
  core::TimePoint now;  // when the movements happen
};

// Whether the company's module `inventory` is on.
bool inventoryOn(store::Db& db, const std::string& tenantId);
// Quantities summed per product (lines naming a product of kind `product`; the rest ignored);
// with sign -1 and `check`, AppError insufficient_stock
//   Stock insuficiente de "{name}": disponível {stock}, pedido {quantity}.
// for the first product short, before anything changes; then each product's new stock (never
// below 0) and its movement. Does nothing while the module is off.
void applyEffect(store::Db& db, const std::string& tenantId, const std::vector<EffectLine>& lines,
                 const Effect& effect);
// The lines of a document with a product.
std::vector<EffectLine> effectLines(const std::vector<documents::DocumentLine>& lines);

// ---- Annual inventory file ----

// The unit price of a product on a purchase line (the purchases that are not void, in the
// purchase list's order, newest first).
struct PurchaseCost {
  std::string itemId;
  std::string issueDate;  // yyyy-mm-dd
  double unitPrice = 0;
};

struct InventoryRow {
  std::string code, name, unit;
  double quantity = 0;
  std::optional<double> unitCost;
  std::optional<double> value;
};

// One row per physical product whose quantity at `date` is not 0: the balance of its last
// movement dated on or before `date` (0 when it has movements but none by then, its current
// stock when it has none), the unit cost of its last purchase by then and their value.
struct InventoryProduct {
  std::string id, code, name, unit;
  std::optional<double> stock;
};
std::vector<InventoryRow> annualInventory(const std::vector<InventoryProduct>& products,
                                          const std::vector<StockMovement>& movements,
                                          const std::vector<PurchaseCost>& purchases, const std::string& date);
// 31 December of this year on 31 December, else of the year before.
std::string defaultInventoryDate(const std::string& today);
// "inventario-{date}.csv" with its header row and one row per product.
core::Download inventoryCsv(const std::string& date, const std::vector<InventoryRow>& rows);

// ---- Store ----

const store::MigrationSet& stockSchema();
std::vector<StockMovement> loadMovements(store::Db& db, const std::string& tenantId, int limit);
std::vector<StockMovement> loadItemMovements(store::Db& db, const std::string& tenantId, const std::string& itemId);
// Written after the company's last movement.
void insertMovement(store::Db& db, const std::string& tenantId, const StockMovement& m);
std::string newMovementId(core::TimePoint now);

}  // namespace nimbora::stock
