#include "client/companies/install.hpp"

#include "client/companies/company_events.hpp"
#include "client/companies/company_store.hpp"
#include "client/companies/demo_companies.hpp"
#include "client/companies/demo_invitations.hpp"
#include "client/companies/local_tenant_service.hpp"

namespace nimbora::companies {

void install(store::Setup& setup) {
  auto events = std::make_shared<CompanyEvents>();
  setup.services.add<CompanyEvents>(events);
  // The remote forms come with the hosted backend; until then both modes use the store.
  auto tenants = std::make_shared<LocalTenantService>(setup.store);
  setup.services.add<TenantService>(tenants);
  setup.services.add<TenantDirectory>(tenants);
  setup.services.add<InvitationService>(std::make_shared<DemoInvitationService>());
  if (setup.demo) {
    // The hooks other areas add later see every seeded company: the seed runs after every set-up.
    setup.demo->addSeed("tenants", [events](store::Db& db, core::TimePoint now) {
      for (const auto& company : demoCompanies(now)) {
        if (findTenant(db, company.id)) continue;
        saveTenant(db, company, now);
        events->runCreated(db, company, now);
      }
    });
  }
}

}  // namespace nimbora::companies
