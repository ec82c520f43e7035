#pragma once
// The series service over the local store: AGT series requests run through the simulator, portal
// series are registered as typed, and the company's establishments live in its record.
#include "client/documents/services.hpp"
#include "client/store/store.hpp"

namespace nimbora::documents {

class LocalSeriesService : public SeriesService {
 public:
  explicit LocalSeriesService(store::Store& store) : store_(store) {}

  std::vector<DocumentSeries> listSeries(core::Context& ctx) override;
  std::vector<std::string> seriesCodes(core::Context& ctx) override;
  SeriesRequestResult requestSeries(core::Context& ctx, const SeriesRequest& request) override;
  DocumentSeries registerPortalSeries(core::Context& ctx, const PortalSeriesInput& input) override;
  int syncSeries(core::Context& ctx) override;
  std::vector<DocumentSeries> setSeriesActive(core::Context& ctx, const std::string& id, bool active) override;
  companies::Company addEstablishment(core::Context& ctx, const std::string& code) override;

 private:
  store::Store& store_;
};

// Gives a company the default series it does not hold yet (new and demo companies).
void addDefaultSeries(store::Db& db, const std::string& tenantId, core::TimePoint now);

}  // namespace nimbora::documents
