#include "client/products/install.hpp"

#include "client/products/items_local.hpp"

namespace nimbora::products {

void install(store::Setup& setup) {
  setup.store.migrate(itemsSchema());
  // The remote forms come with the hosted backend; until then both modes use the store.
  setup.services.add<ItemService>(std::make_shared<LocalItemService>(setup.store, setup.demo));
  setup.services.add<SuggestionService>(std::make_shared<LocalSuggestionService>(setup.store, setup.demo));
}

}  // namespace nimbora::products
