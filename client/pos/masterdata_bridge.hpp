#pragma once
// What the till asks of the customers and products areas, in one place: the final consumer a
// sale is issued to, and the catalogue as the till reads it.
#include <string>
#include <vector>

#include "client/core/context.hpp"
#include "client/store/store.hpp"

namespace nimbora::pos {

// The company's final consumer (created as "Consumidor Final" when missing); its id.
std::string ensureConsumerId(core::Context& ctx);

struct CatalogueItem;
// The items of a cart read from the store on the caller's session: a sale and its totals need
// only these, and a total shown on every tap carries no simulated latency.
std::vector<CatalogueItem> cartItems(store::Db& db, const std::string& tenantId, const std::vector<std::string>& ids);

}  // namespace nimbora::pos
