#include <mutex>

#include <nlohmann/json.hpp>

#include "client/documents/document_store.hpp"
#include "client/masterdata/customers.hpp"
#include "client/masterdata/demo_store.hpp"
#include "client/masterdata/install.hpp"
#include "client/masterdata/items.hpp"
#include "client/shell/request_hooks.hpp"

namespace nimbora::demodata {

namespace {

// The App's demo store, found through its services: the request hook below is the process's,
// while each App (several in one test process) has its own store.
struct CompanyDataSeed {
  store::DemoStore* demo;
};

// A demo company's data set exists before any screen or search reads it, whichever service
// reads first. After the first time this is one lookup in the demo store's seeded set.
std::optional<web::Response> seedChosenCompany(RequestContext& ctx) {
  const auto* seed = ctx.core.services().find<CompanyDataSeed>();
  if (!seed || !ctx.core.session()) return std::nullopt;
  const auto company = ctx.core.companyOrNull();
  if (!company) return std::nullopt;
  try {
    seed->demo->ensureCompanyData(*company, ctx.core.now());
  } catch (const std::exception& e) {
    // The screen still opens (empty, or with the company's own refusal); the next request tries again.
    seed->demo->store().log("dados de demonstração de " + *company + " por gerar: " + e.what());
  }
  return std::nullopt;
}

}  // namespace

void install(FeatureSetup& setup) {
  if (!setup.demo) return;
  // The data set is written into these tables; applying a set twice changes nothing.
  setup.store.migrate(documents::documentsSchema());
  setup.store.migrate(customers::customersSchema());
  setup.store.migrate(items::itemsSchema());
  setup.demo->setCompanyDataSeed(
      [](store::Db& db, const nlohmann::json& company, core::TimePoint now) { writeDemoData(db, company, now); });
  setup.services.add<CompanyDataSeed>(std::make_shared<CompanyDataSeed>(CompanyDataSeed{setup.demo}));
  static std::once_flag once;
  std::call_once(once, [] { shell::addRequestHook(seedChosenCompany); });
}

}  // namespace nimbora::demodata
