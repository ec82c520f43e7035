// Movement kinds, stock states and quantities: the pure side of the inventory.
#include <cmath>

#include "client/core/jsnumber.hpp"
#include "client/stock/stock.hpp"

namespace nimbora::stock {

namespace {

// One row of the kind table: the stored code, the Portuguese label and the badge tone.
struct KindInfo {
  MovementKind kind;
  std::string_view code, label, tone;
};

// kindCode and kindFromCode both go through this table, so a code read back always maps to the
// kind that wrote it.
constexpr KindInfo kKinds[] = {
    {MovementKind::sale, "sale", "Venda", "info"},
    {MovementKind::return_, "return", "Devolução", "success"},
    {MovementKind::void_, "void", "Anulação", "neutral"},
    {MovementKind::in, "in", "Entrada", "success"},
    {MovementKind::out, "out", "Saída", "warning"},
    {MovementKind::count, "count", "Contagem", "brand"},
    {MovementKind::purchase, "purchase", "Compra", "success"},
    {MovementKind::purchase_void, "purchase_void", "Compra anulada", "neutral"},
};

const KindInfo& info(MovementKind kind) {
  for (const auto& k : kKinds)
    if (k.kind == kind) return k;
  // All eight kinds are listed, so this fallback to sale's row is reached only by a value outside
  // the enum.
  return kKinds[0];
}

}  // namespace

std::string_view kindCode(MovementKind kind) { return info(kind).code; }
std::string_view kindLabel(MovementKind kind) { return info(kind).label; }
std::string_view kindTone(MovementKind kind) { return info(kind).tone; }

std::optional<MovementKind> kindFromCode(std::string_view code) {
  for (const auto& k : kKinds)
    if (k.code == code) return k.kind;
  return std::nullopt;
}

// Example: stock 5 with minimum 5 is low; stock 5 with no minimum is in stock; an absent or
// negative stock is out.
StockState stockState(std::optional<double> stock, std::optional<double> minStock) {
  const double s = stock.value_or(0);
  if (s <= 0) return StockState::out;
  if (s <= minStock.value_or(0)) return StockState::low;
  return StockState::all;
}

std::string_view stateKey(StockState state) {
  return state == StockState::out ? "out" : state == StockState::low ? "low" : "all";
}
std::string_view stateLabel(StockState state) {
  return state == StockState::out ? "Sem stock" : state == StockState::low ? "Abaixo do mínimo" : "Em stock";
}
std::string_view stateTone(StockState state) {
  return state == StockState::out ? "danger" : state == StockState::low ? "warning" : "success";
}

double roundQuantity(double x) {
  // Example: 1.23456 becomes 1234.56 after the multiply, which rounds to 1235 and gives 1.235.
  const double r = core::jsRound(x * 1000) / 1000;
  // A tiny negative such as -0.0001 rounds to -0. That value compares equal to 0, so plain 0 is
  // returned.
  return r == 0 ? 0 : r;  // never "-0"
}

std::vector<EffectLine> effectLines(const std::vector<documents::DocumentLine>& lines) {
  std::vector<EffectLine> out;
  for (const auto& l : lines) {
    // Lines with no itemId or an empty one are skipped. Repeated products stay as separate lines
    // here; applyEffect sums them.
    if (l.itemId && !l.itemId->empty()) out.push_back({*l.itemId, l.quantity});
  }
  return out;
}

}  // namespace nimbora::stock
