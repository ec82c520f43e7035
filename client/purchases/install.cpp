#include "client/purchases/install.hpp"

#include "client/documents/document_store.hpp"
#include "client/products/items.hpp"
#include "client/purchases/purchases_service.hpp"
#include "client/stock/stock.hpp"
#include "client/suppliers/suppliers.hpp"

namespace nimbora::purchases {

void install(store::Setup& setup) {
  // A purchase reads its supplier and moves the products' stock inside its own transaction.
  setup.store.migrate(documents::documentsSchema());
  setup.store.migrate(products::itemsSchema());
  setup.store.migrate(suppliers::suppliersSchema());
  setup.store.migrate(stock::stockSchema());
  setup.store.migrate(purchasesSchema());
  // The remote form comes with the hosted backend; until then both modes use the store.
  setup.services.add<PurchaseService>(std::make_shared<LocalPurchaseService>(setup.store));
}

}  // namespace nimbora::purchases
