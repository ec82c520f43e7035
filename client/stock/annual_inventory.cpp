// The annual inventory file the tax authority receives by hand: quantities at a date from the
// movement history, costs from the last purchase by then.
#include <algorithm>

#include "client/core/jsnumber.hpp"
#include "client/documents/engine.hpp"
#include "client/stock/stock.hpp"

namespace nimbora::stock {

std::vector<InventoryRow> annualInventory(const std::vector<InventoryProduct>& products,
                                          const std::vector<StockMovement>& movements,
                                          const std::vector<PurchaseCost>& purchases, const std::string& date) {
  // Stable sorts over lists that come newest first, as the page's sort would leave them.
  std::vector<StockMovement> byDate = movements;
  // Timestamps sort as text oldest first. The stable sort keeps the input order among equal
  // timestamps, so the loop below ends on the latest balance.
  std::stable_sort(byDate.begin(), byDate.end(),
                   [](const StockMovement& a, const StockMovement& b) { return a.date < b.date; });
  std::vector<PurchaseCost> costs;
  for (const auto& c : purchases) {
    // issueDate is yyyy-mm-dd, so comparing the text also compares the dates; purchases after the
    // inventory date are left out.
    if (c.issueDate <= date) costs.push_back(c);
  }
  std::stable_sort(costs.begin(), costs.end(),
                   [](const PurchaseCost& a, const PurchaseCost& b) { return a.issueDate < b.issueDate; });

  std::vector<InventoryRow> out;
  for (const auto& p : products) {
    bool moved = false;
    std::optional<double> balance;
    for (const auto& m : byDate) {
      if (m.itemId != p.id) continue;
      moved = true;
      // Only the first ten characters, the day, are compared, so a movement late on the inventory
      // day itself still counts.
      if (m.date.substr(0, 10) <= date) balance = m.balance;
    }
    // A product whose movements all come after the date gets 0 and is skipped. A product never
    // moved uses its current stock.
    const double quantity = moved ? balance.value_or(0) : p.stock.value_or(0);
    if (quantity == 0) continue;
    InventoryRow row{p.code, p.name, p.unit, quantity, std::nullopt, std::nullopt};
    for (const auto& c : costs) {
      // The costs are sorted oldest first, so the last match is the latest purchase by the date.
      // With no match, unitCost and value stay empty.
      if (c.itemId == p.id) row.unitCost = c.unitPrice;
    }
    // Example: 2.5 units at 3.99 gives 9.975 before roundMoney.
    if (row.unitCost) row.value = documents::roundMoney(quantity * *row.unitCost);
    out.push_back(std::move(row));
  }
  return out;
}

std::string defaultInventoryDate(const std::string& today) {
  // today is yyyy-mm-dd and substr(5) is "mm-dd". In year Y, any day but 31 December gives
  // (Y-1)-12-31.
  const int year = std::stoi(today.substr(0, 4));
  return std::to_string(today.substr(5) == "12-31" ? year : year - 1) + "-12-31";
}

core::Download inventoryCsv(const std::string& date, const std::vector<InventoryRow>& rows) {
  std::vector<core::CsvRow> csv{{"Data do inventário", "Código", "Designação", "Unidade", "Quantidade",
                                 "Custo unitário (última compra)", "Valor"}};
  for (const auto& r : rows) {
    csv.push_back({date, r.code, r.name, r.unit, core::jsNumberText(r.quantity),
                   r.unitCost ? core::jsNumberText(*r.unitCost) : "", r.value ? core::jsNumberText(*r.value) : ""});
  }
  return core::downloadCsv("inventario-" + date + ".csv", csv);
}

}  // namespace nimbora::stock
