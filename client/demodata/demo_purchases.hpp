#pragma once
// The demo company's purchases and stock history, generated beside its documents: the same for
// the same company id on every run (dates follow today).
#include <string>
#include <vector>

#include "client/core/clock.hpp"
#include "client/demodata/demo_generator.hpp"
#include "client/purchases/purchases.hpp"
#include "client/stock/stock.hpp"
#include "client/suppliers/suppliers.hpp"

namespace nimbora::demodata {

// Two purchases per active supplier, dated 3 to 95 days back, of 1 to 3 expense lines at 14 %
// or 7 %; those older than 30 days are paid. Newest first, as the purchase list reads.
std::vector<purchases::Purchase> samplePurchases(const std::string& companyId,
                                                 const std::vector<suppliers::Supplier>& suppliers, core::TimePoint now);

// The sales movements of the issued documents that move stock (voided ones left out), oldest
// first, with the balances worked back from each product's stock today so that the history
// ends at the figure the product shows.
std::vector<stock::StockMovement> salesHistory(const std::vector<documents::Document>& documents,
                                               const std::vector<DemoProduct>& products);

}  // namespace nimbora::demodata
