#include "client/stock/install.hpp"

#include "client/documents/document_store.hpp"
#include "client/products/items.hpp"
#include "client/stock/stock_service.hpp"

namespace nimbora::stock {

void install(store::Setup& setup) {
  // Movements update the products' stock inside the documents' transactions.
  setup.store.migrate(documents::documentsSchema());
  setup.store.migrate(products::itemsSchema());
  setup.store.migrate(stockSchema());
  // The remote form comes with the hosted backend; until then both modes use the store.
  setup.services.add<StockService>(std::make_shared<LocalStockService>(setup.store));
  setup.services.add<documents::DocumentStockHook>(std::make_shared<DocumentStock>());
}

}  // namespace nimbora::stock
