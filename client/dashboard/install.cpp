/*
 * Registers the dashboard with the store setup: migrates the documents schema, then the
 * dashboard's own tables, and adds a local DashboardService bound to the store.
 */
#include "client/dashboard/install.hpp"

#include "client/dashboard/dashboard_service.hpp"
#include "client/dashboard/dashboard_store.hpp"
#include "client/documents/document_store.hpp"

namespace nimbora::dashboard {

void install(store::Setup& setup) {
  // Its index is on the documents table.
  setup.store.migrate(documents::documentsSchema());
  setup.store.migrate(dashboardSchema());
  setup.services.add<DashboardService>(std::make_shared<LocalDashboardService>(setup.store));
}

}  // namespace nimbora::dashboard
