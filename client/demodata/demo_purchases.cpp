/*
 * Generates a demo company's purchase records and the sale stock movements behind its documents,
 * both repeatable for the same input. samplePurchases runs its own DemoRandom stream over the
 * active suppliers. For each one it makes two dated purchases with random lines and totals, pays
 * the older ones, and then orders them newest first. salesHistory takes the issued stock-out
 * documents in creation order and writes one negative movement per physical product per document.
 * It then walks that list backwards from each product's current stock to fill in every balance.
 */
#include "client/demodata/demo_purchases.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "client/demodata/demo_random.hpp"

namespace nimbora::demodata {

namespace {

constexpr const char* kExpenses[] = {
    "Serviço de limpeza",        "Manutenção de equipamento", "Material de escritório", "Transporte de mercadoria",
    "Consumo de energia",        "Serviço de internet",       "Consultoria contabilística", "Aluguer de viatura",
    "Reparação das instalações", "Publicidade em rádio",
};
constexpr double kRates[] = {14, 7};

// Writes digits most significant first and left-pads with '0' to width, never truncating. For
// example, 37 with width 4 is 1×36+1, giving "0011". An input of 0 gives "0000" because the
// do-while emits one digit first.
std::string base36(long long n, std::size_t width) {
  static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  do {
    out.insert(out.begin(), digits[n % 36]);
    n /= 36;
  } while (n > 0);
  while (out.size() < width) out.insert(out.begin(), '0');
  return out;
}

}  // namespace

// Draws happen in a fixed order, supplier by supplier: the reference base first. Then, per
// purchase, come the days back, hour, minute and line count, each line's description, quantity,
// price and rate, and the paid date and method when paid. Inactive suppliers draw nothing, and any
// change to this order shifts every later value.
std::vector<purchases::Purchase> samplePurchases(const std::string& companyId,
                                                 const std::vector<suppliers::Supplier>& suppliers,
                                                 core::TimePoint now) {
  using namespace std::chrono;
  // A stream of its own, so that the documents' draws stay as they were.
  DemoRandom random(companyId + "/purchases");
  const auto& methods = purchases::paymentMethods();
  std::vector<purchases::Purchase> out;
  for (const auto& s : suppliers) {
    if (!s.active) continue;
    // A supplier's two references are first and first + 37, e.g. 412 and 449, each prefixed by its
    // own purchase's year.
    const int first = random.between(100, 899);
    for (int k = 0; k < 2; ++k) {
      const int back = random.between(3, 95);
      const core::TimePoint when = now - days(back);
      purchases::Purchase p;
      p.issueDate = core::angolaDate(when);
      // Registered during that day's working hours; the id from that moment, as the store gives.
      const int y = std::stoi(p.issueDate.substr(0, 4)), mo = std::stoi(p.issueDate.substr(5, 2)),
                d = std::stoi(p.issueDate.substr(8, 2));
      const core::TimePoint registered = core::TimePoint(sys_days(days(core::daysFromCivil(y, mo, d)))) +
                                         hours(random.between(8, 17)) + minutes(random.between(0, 59));
      // Only the id is bumped: when another purchase already holds p-<ms>, one millisecond is
      // added until it is free, while createdAt keeps the drawn minute.
      long long ms = core::epochMs(registered);
      while (std::any_of(out.begin(), out.end(), [&](const auto& o) { return o.id == "p-" + std::to_string(ms); })) ++ms;
      p.id = "p-" + std::to_string(ms);
      p.createdAt = core::isoTimestamp(registered);
      p.supplierId = s.id;
      p.supplierName = s.name;
      p.supplierNif = s.nif;
      p.reference = "FT " + p.issueDate.substr(0, 4) + "/" + std::to_string(first + 37 * k);
      p.dueDate = purchases::dueDateFor(p.issueDate, s.paymentTermsDays);
      const int lines = random.between(1, 3);
      for (int i = 0; i < lines; ++i) {
        purchases::PurchaseLine l;
        l.id = p.id + "-l" + std::to_string(i + 1);
        l.description = random.pick(kExpenses);
        l.quantity = random.between(1, 4);
        l.unitPrice = random.between(50, 1500) * 100.0;
        l.taxRate = random.pick(kRates);
        p.lines.push_back(std::move(l));
      }
      const auto totals = purchases::purchaseTotals(p.lines);
      p.net = totals.net;
      p.tax = totals.tax;
      p.total = totals.total;
      if (back > 30) {
        p.status = purchases::PurchaseStatus::paid;
        // std::min compares the date strings, which orders them by date when both are yyyy-mm-dd,
        // so the payment never falls after the due date.
        p.paidAt = std::min(p.dueDate, core::angolaDate(when + days(random.between(0, 20))));
        p.paymentMethod = random.pick(std::span<const std::string>(methods));
      }
      out.push_back(std::move(p));
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.issueDate > b.issueDate; });
  return out;
}

std::vector<stock::StockMovement> salesHistory(const std::vector<documents::Document>& documents,
                                               const std::vector<DemoProduct>& products) {
  std::map<std::string, const DemoProduct*> physical;
  for (const auto& p : products) {
    if (p.kind == documents::LineKind::product && p.stock) physical[p.id] = &p;
  }
  std::vector<const documents::Document*> sales;
  for (const auto& d : documents) {
    if (d.status == documents::DocumentStatus::draft || d.status == documents::DocumentStatus::void_) continue;
    if (documents::stockOutTypes.contains(d.type)) sales.push_back(&d);
  }
  std::stable_sort(sales.begin(), sales.end(),
                   [](const auto* a, const auto* b) { return a->createdAt < b->createdAt; });

  std::vector<stock::StockMovement> out;
  for (const auto* d : sales) {
    // One movement per product and document, as issuing sums a document's lines.
    std::map<std::string, double> wanted;
    for (const auto& l : d->lines) {
      if (l.itemId && physical.contains(*l.itemId)) wanted[*l.itemId] += l.quantity;
    }
    for (const auto& [itemId, qty] : wanted) {
      stock::StockMovement m;
      m.id = "m-" + std::to_string(out.size()) + "-" + base36(out.size(), 4);
      m.date = d->createdAt;
      m.itemId = itemId;
      m.itemName = physical.at(itemId)->name;
      m.kind = stock::MovementKind::sale;
      m.qty = -stock::roundQuantity(qty);
      m.reference = d->fullNumber;
      m.userName = d->createdBy.empty() ? "Sistema" : d->createdBy;
      out.push_back(std::move(m));
    }
  }
  // Backwards from today's figure: the stock before a sale is the stock after it plus what left.
  std::map<std::string, double> after;
  for (const auto& [id, p] : physical) after[id] = *p->stock;
  // Walking newest to oldest, each balance is the stock after that movement, and the stock before
  // it is balance − qty. For example, stock 10 with sales of −2 then −3 gives balances 13 and 10.
  for (auto it = out.rbegin(); it != out.rend(); ++it) {
    it->balance = after[it->itemId];
    after[it->itemId] = stock::roundQuantity(it->balance - it->qty);
  }
  return out;
}

}  // namespace nimbora::demodata
