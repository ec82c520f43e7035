#include "client/documents/install.hpp"

#include <mutex>

#include "client/companies/company_events.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/local_document_service.hpp"
#include "client/documents/local_series_service.hpp"
#include "client/documents/series_settings.hpp"

namespace nimbora::documents {

namespace {

void giveDefaultSeries(store::Db& db, const nlohmann::json& company, core::TimePoint now) {
  addDefaultSeries(db, company.at("id").get<std::string>(), now);
}

}  // namespace

void install(FeatureSetup& setup) {
  setup.store.migrate(documentsSchema());
  // Companies created by sign-up get their series in the creating transaction. The hook list is
  // the process's: several Apps in one process (tests) add it once.
  static std::once_flag once;
  std::call_once(once, [] {
    companies::onCompanyCreated(giveDefaultSeries);
    addSeriesSettingsSection();
  });
  // The remote forms come with the hosted backend; until then both modes use the store.
  setup.services.add<DocumentService>(std::make_shared<LocalDocumentService>(setup.store));
  setup.services.add<SeriesService>(std::make_shared<LocalSeriesService>(setup.store));
  if (setup.demo) setup.demo->onCompanySeeded(giveDefaultSeries);
}

void registerRoutes(AppRouter& router) { (void)router; }

}  // namespace nimbora::documents
