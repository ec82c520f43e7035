#include "client/customers/customers.hpp"
#include "client/customers/customers_service.hpp"
#include "client/customers/customers_store.hpp"
#include "client/customers/install.hpp"

#include "client/documents/document_store.hpp"
#include "client/documents/services.hpp"

namespace nimbora::customers {

namespace {

// What a document copies from its customer, read in the document's own transaction.
class StoreCustomerLookup : public documents::CustomerLookup {
 public:
  std::optional<documents::DocumentCustomer> findCustomer(store::Db& db, const std::string& tenantId,
                                                          const std::string& customerId) const override {
    auto c = customers::findCustomer(db, tenantId, customerId);
    if (!c) return std::nullopt;
    return documents::DocumentCustomer{c->id, c->name, c->nif, c->address, c->city};
  }
};

}  // namespace

void install(store::Setup& setup) {
  // Documents first: balances and statements read its table.
  setup.store.migrate(documents::documentsSchema());
  setup.store.migrate(customersSchema());
  // The remote form comes with the hosted backend; until then both modes use the store.
  setup.services.add<CustomerService>(std::make_shared<LocalCustomerService>(setup.store));
  setup.services.add<documents::CustomerLookup>(std::make_shared<StoreCustomerLookup>());
}

}  // namespace nimbora::customers
