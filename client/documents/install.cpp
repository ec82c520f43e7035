#include "client/documents/install.hpp"

#include "client/companies/company_events.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/links.hpp"
#include "client/documents/local_document_service.hpp"
#include "client/documents/local_series_service.hpp"

namespace nimbora::documents {

void install(store::Setup& setup) {
  setup.store.migrate(documentsSchema());
  // A new company gets its series in the creating transaction.
  setup.services.get<companies::CompanyEvents>().onCreated(
      [](store::Db& db, const companies::Company& company, core::TimePoint now) { addDefaultSeries(db, company.id, now); });
  // The remote forms come with the hosted backend; until then both modes use the store.
  setup.services.add<DocumentService>(std::make_shared<LocalDocumentService>(setup.store));
  setup.services.add<SeriesService>(std::make_shared<LocalSeriesService>(setup.store));
  setup.services.add<DocumentLinkService>(std::make_shared<LocalDocumentLinkService>(setup.store));
}

}  // namespace nimbora::documents
