/*
 * In demo mode, creates every table the demo data set is written into and hands the demo store a
 * seed callback that finds the company by tenant id and writes its generated customers, products
 * and documents; outside demo mode it does nothing.
 */
#include "client/demodata/install.hpp"

#include "client/companies/company_store.hpp"
#include "client/core/app_error.hpp"
#include "client/customers/customers.hpp"
#include "client/demodata/demo_store.hpp"
#include "client/documents/document_store.hpp"
#include "client/products/items.hpp"
#include "client/purchases/purchases.hpp"
#include "client/stock/stock.hpp"
#include "client/suppliers/suppliers.hpp"

namespace nimbora::demodata {

void install(store::Setup& setup) {
  if (!setup.demo) return;
  // The data set is written into these tables; applying a set twice changes nothing.
  setup.store.migrate(documents::documentsSchema());
  setup.store.migrate(customers::customersSchema());
  setup.store.migrate(products::itemsSchema());
  setup.store.migrate(suppliers::suppliersSchema());
  setup.store.migrate(stock::stockSchema());
  setup.store.migrate(purchases::purchasesSchema());
  // The callback works only through the `db` it is given, so the company lookup and all the writes
  // share the handle the demo store passes in.
  setup.demo->setCompanyDataSeed([](store::Db& db, const std::string& tenantId, core::TimePoint now) {
    auto company = companies::findTenant(db, tenantId);
    // An unknown tenant id stops the seed with notFound before any demo row is written.
    if (!company) throw core::AppError("Empresa não encontrada.", core::codes::notFound);
    writeDemoData(db, *company, now);
  });
}

}  // namespace nimbora::demodata
