#include "client/app/features.hpp"

#include "client/app/local_tenants.hpp"

namespace nimbora {

void installFeatures(FeatureSetup& setup) {
  // Until the companies service lands, the shell reads company records straight from the store.
  setup.services.add<core::TenantDirectory>(std::make_shared<LocalTenantDirectory>(setup.store));
}

void registerFeatureRoutes(AppRouter& router) { (void)router; }

}  // namespace nimbora
