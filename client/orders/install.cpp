#include "client/orders/install.hpp"

#include "client/documents/document_store.hpp"
#include "client/orders/local_operations_service.hpp"
#include "client/orders/orders_store.hpp"

namespace nimbora::orders {

void install(store::Setup& setup) {
  setup.store.migrate(documents::documentsSchema());
  setup.store.migrate(ordersSchema());
  // The remote form comes with the hosted backend; until then both modes use the store.
  setup.services.add<OperationsService>(std::make_shared<LocalOperationsService>(setup.store));
}

}  // namespace nimbora::orders
