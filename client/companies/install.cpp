#include "client/companies/install.hpp"

#include "client/companies/demo_invitations.hpp"
#include "client/companies/local_tenant_service.hpp"

namespace nimbora::companies {

void install(FeatureSetup& setup) {
  // The remote forms come with the hosted backend; until then both modes use the store.
  auto tenants = std::make_shared<LocalTenantService>(setup.store);
  setup.services.add<TenantService>(tenants);
  setup.services.add<core::TenantDirectory>(tenants);
  setup.services.add<InvitationService>(std::make_shared<DemoInvitationService>());
}

// The chooser and invitation pages need the sign-in context and live with the auth screens.
void registerRoutes(AppRouter&) {}

}  // namespace nimbora::companies
