#pragma once
// The series operations inside a store transaction the caller holds: the local series service
// runs them in its write transaction, the hosted backend in the request's PostgreSQL one. The
// caller has checked the actor; the company's establishments are passed in because the two
// stores keep the company record differently.
#include <string>
#include <vector>

#include "client/core/clock.hpp"
#include "client/documents/series.hpp"
#include "client/store/store.hpp"

namespace nimbora::documents {

// "N" or "C", else AppError validation.
std::string checkedRegime(const std::string& contingency);

// The request with its regime checked and its establishment trimmed; the simulator's series is
// stored when it answers ok.
SeriesRequestResult requestSeriesIn(store::Db& db, const std::string& tenantId,
                                    const std::vector<std::string>& establishments, const SeriesRequest& request,
                                    core::TimePoint now);

// A portal series as typed (refusals as AppError validation); it replaces a series of the same
// code, type and year, and the simulated series of that type and year stop being used.
DocumentSeries registerPortalSeriesIn(store::Db& db, const std::string& tenantId,
                                      const std::vector<std::string>& establishments, const PortalSeriesInput& input,
                                      core::TimePoint now);

// The company's series after the change; AppError not_found when it has no series with that id.
std::vector<DocumentSeries> setSeriesActiveIn(store::Db& db, const std::string& tenantId, const std::string& id,
                                              bool active);

// Holds the series of a type and year until the transaction ends, so that a second issuer
// plans its number only after the first one's document is stored (PostgreSQL, several backend
// processes). The local store's writer is serialised already: nothing to do there.
void lockSeriesForNumbering(store::Db& db, const std::string& tenantId, DocumentType type, int year);

}  // namespace nimbora::documents
