// The till's view of the customers and products areas.
#include "client/pos/masterdata_bridge.hpp"

#include "client/customers/customers.hpp"
#include "client/products/items.hpp"
#include "client/products/items_store.hpp"
#include "client/pos/sale.hpp"

namespace nimbora::pos {

std::string ensureConsumerId(core::Context& ctx) {
  return ctx.services().get<customers::CustomerService>().ensureConsumer(ctx).id;
}

namespace {

CatalogueItem fromItem(products::Item item) {
  CatalogueItem c;
  c.id = std::move(item.id);
  c.code = std::move(item.code);
  c.name = std::move(item.name);
  c.kind = item.kind;
  c.unit = std::move(item.unit);
  c.price = item.price;
  c.taxRateId = std::move(item.taxRateId);
  c.exemptionCode = std::move(item.exemptionCode);
  c.stock = item.stock;
  c.minStock = item.minStock;
  c.active = item.active;
  c.extraTaxes = std::move(item.extraTaxes);
  return c;
}

}  // namespace

std::vector<CatalogueItem> catalogue(core::Context& ctx) {
  std::vector<CatalogueItem> out;
  for (auto& item : ctx.services().get<products::ItemService>().list(ctx)) out.push_back(fromItem(std::move(item)));
  return out;
}

std::vector<CatalogueItem> cartItems(store::Db& db, const std::string& tenantId, const std::vector<std::string>& ids) {
  std::vector<CatalogueItem> out;
  for (const auto& id : ids) {
    bool seen = false;
    for (const auto& c : out) seen = seen || c.id == id;
    if (seen) continue;
    if (auto item = products::findItem(db, tenantId, id)) out.push_back(fromItem(std::move(*item)));
  }
  return out;
}

}  // namespace nimbora::pos
