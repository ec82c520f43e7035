// The till's view of the customers and products areas.
#include "client/pos/masterdata_bridge.hpp"

#include "client/customers/customers.hpp"
#include "client/pos/sale.hpp"

namespace nimbora::pos {

// Returns only the id of the consumer that the customer service ensures.
std::string ensureConsumerId(core::Context& ctx) {
  return ctx.services().get<customers::CustomerService>().ensureConsumer(ctx).id;
}

std::vector<products::Item> catalogue(core::Context& ctx) { return ctx.services().get<products::ItemService>().list(ctx); }

// Asks the product service for just the cart's ids; saleLines later matches each entry to its item
// by id.
std::vector<products::Item> cartItems(core::Context& ctx, const std::vector<std::string>& ids) {
  return ctx.services().get<products::ItemService>().getMany(ctx, ids);
}

}  // namespace nimbora::pos
