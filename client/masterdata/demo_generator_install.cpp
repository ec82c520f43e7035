#include <nlohmann/json.hpp>

#include "client/documents/document_store.hpp"
#include "client/masterdata/customers.hpp"
#include "client/masterdata/demo_store.hpp"
#include "client/masterdata/install.hpp"
#include "client/masterdata/items.hpp"

namespace nimbora::demodata {

void install(FeatureSetup& setup) {
  if (!setup.demo) return;
  // The data set is written into these tables; applying a set twice changes nothing.
  setup.store.migrate(documents::documentsSchema());
  setup.store.migrate(customers::customersSchema());
  setup.store.migrate(items::itemsSchema());
  setup.demo->setCompanyDataSeed(
      [](store::Db& db, const nlohmann::json& company, core::TimePoint now) { writeDemoData(db, company, now); });
}

}  // namespace nimbora::demodata
