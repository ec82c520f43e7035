#pragma once
// What a customer usually buys, read from the documents issued to them: the editor offers these
// items as one-tap lines ("Costuma comprar"). Pure code over documents the caller has read.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/documents/document.hpp"

namespace nimbora::documents {

struct UsualPurchase {
  std::string itemId;
  int times = 0;         // lines naming the item
  double lastPrice = 0;  // unit price on the latest issue date
  double quantity = 1;   // the quantity used most often (the smallest on a tie); 1 when not above 0
};

struct PurchaseHistory {
  std::vector<UsualPurchase> items;          // most bought first
  std::optional<std::string> paymentMethod;  // used most often (the first in text order on a tie)
};

// Over the documents that are neither draft nor void, the items their lines name that `offered`
// accepts (the active catalogue), most bought first (equal counts in item id order), at most `limit`.
PurchaseHistory usualPurchases(const std::vector<Document>& docs,
                               const std::function<bool(const std::string& itemId)>& offered, std::size_t limit);

}  // namespace nimbora::documents
