#include "client/recurring/install.hpp"

#include "client/documents/document_store.hpp"
#include "client/recurring/local_recurring_service.hpp"
#include "client/recurring/recurring_store.hpp"

namespace nimbora::recurring {

void install(store::Setup& setup) {
  setup.store.migrate(documents::documentsSchema());
  setup.store.migrate(recurringSchema());
  // The remote form comes with the hosted backend; until then both modes use the store.
  setup.services.add<RecurringService>(std::make_shared<LocalRecurringService>(setup.store));
}

}  // namespace nimbora::recurring
