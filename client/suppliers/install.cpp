#include "client/suppliers/install.hpp"

#include "client/companies/company_store.hpp"
#include "client/companies/demo_companies.hpp"
#include "client/suppliers/suppliers_service.hpp"

namespace nimbora::suppliers {

void install(store::Setup& setup) {
  setup.store.migrate(suppliersSchema());
  // The remote form comes with the hosted backend; until then both modes use the store.
  setup.services.add<SupplierService>(std::make_shared<LocalSupplierService>(setup.store));
  if (setup.demo) {
    // After the companies' seed: each demo company starts with its samples.
    setup.demo->addSeed("suppliers", [](store::Db& db, core::TimePoint now) {
      for (const auto& company : companies::demoCompanies(now)) {
        if (!companies::findTenant(db, company.id) || !loadSuppliers(db, company.id).empty()) continue;
        for (const auto& s : sampleSuppliers(company.id)) insertSupplier(db, company.id, s);
      }
    });
  }
}

}  // namespace nimbora::suppliers
