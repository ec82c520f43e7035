/*
 * Goes through the documents once, counting for each item how many lines name it and tallying
 * which payment methods were used. For each item it keeps the unit price from the line with the
 * latest issue date and a count of each quantity. It then keeps only the items `offered` accepts,
 * orders them by count and trims the list to the limit.
 */
#include "client/documents/purchase_history.hpp"

#include <algorithm>
#include <map>

namespace nimbora::documents {

PurchaseHistory usualPurchases(const std::vector<Document>& docs,
                               const std::function<bool(const std::string& itemId)>& offered, std::size_t limit) {
  struct Seen {
    int times = 0;
    double lastPrice = 0;
    std::string lastDate;
    std::map<double, int> quantities;
  };
  std::map<std::string, Seen> seen;
  std::map<std::string, int> methods;
  for (const auto& d : docs) {
    if (d.status == DocumentStatus::draft || d.status == DocumentStatus::void_) continue;
    if (d.paymentMethod) ++methods[*d.paymentMethod];
    for (const auto& l : d.lines) {
      if (!l.itemId) continue;
      Seen& s = seen[*l.itemId];
      ++s.times;
      // ISO dates compare correctly as text. Because the test is >=, when two documents share a
      // date the later one in `docs` sets the price.
      if (d.issueDate >= s.lastDate) {
        s.lastDate = d.issueDate;
        s.lastPrice = l.unitPrice;
      }
      ++s.quantities[l.quantity];
    }
  }
  PurchaseHistory out;
  if (!methods.empty()) {
    // max_element returns the first of several equal maximums, and map order is text order, so a
    // tie goes to the method that sorts first.
    out.paymentMethod = std::max_element(methods.begin(), methods.end(), [](const auto& a, const auto& b) {
                          return a.second < b.second;
                        })->first;
  }
  for (const auto& [id, s] : seen) {
    if (!offered(id)) continue;
    UsualPurchase u{id, s.times, s.lastPrice, 1};
    int most = 0;
    for (const auto& [q, n] : s.quantities) {
      // The comparison is strict and the map is in ascending order, so a tie keeps the smaller
      // quantity. For example, {1: 2 times, 3: 2 times} gives 1.
      if (n > most) {
        most = n;
        u.quantity = q;
      }
    }
    if (!(u.quantity > 0)) u.quantity = 1;
    out.items.push_back(std::move(u));
  }
  // A stable sort keeps the map's item-id order among items with equal counts, before the list is
  // cut to `limit`.
  std::stable_sort(out.items.begin(), out.items.end(),
                   [](const UsualPurchase& a, const UsualPurchase& b) { return a.times > b.times; });
  if (out.items.size() > limit) out.items.resize(limit);
  return out;
}

}  // namespace nimbora::documents
