#pragma once
// What the till asks of the customers and products areas, in one place: the final consumer a
// sale is issued to, and the catalogue's items, read through their services.
#include <string>
#include <vector>

#include "client/core/context.hpp"
#include "client/products/items.hpp"

namespace nimbora::pos {

// The company's final consumer (created as "Consumidor Final" when missing); its id.
std::string ensureConsumerId(core::Context& ctx);

// The items of a cart. Inside the sale's store transaction this reads what that transaction sees;
// a total shown on every tap carries no simulated latency.
std::vector<products::Item> cartItems(core::Context& ctx, const std::vector<std::string>& ids);

}  // namespace nimbora::pos
