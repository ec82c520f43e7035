#include "client/documents/series_rules.hpp"

#include "client/core/app_error.hpp"
#include "client/core/text.hpp"
#include "client/documents/document_store.hpp"
#include "client/store/dialect.hpp"
#include "client/store/sql_params.hpp"

namespace nimbora::documents {

std::string checkedRegime(const std::string& contingency) {
  if (contingency == "N" || contingency == "C") return contingency;
  throw core::AppError("Regime de emissão inválido.", core::codes::validation);
}

SeriesRequestResult requestSeriesIn(store::Db& db, const std::string& tenantId,
                                    const std::vector<std::string>& establishments, const SeriesRequest& request,
                                    core::TimePoint now) {
  SeriesRequest checked = request;
  checked.contingency = checkedRegime(request.contingency);
  checked.establishment = core::jsTrim(request.establishment);
  const auto series = loadSeries(db, tenantId);
  auto result = simulateSeriesRequest({series, establishments}, checked, now);
  if (result.ok) insertSeries(db, tenantId, *result.series, core::isoTimestamp(now));
  return result;
}

DocumentSeries registerPortalSeriesIn(store::Db& db, const std::string& tenantId,
                                      const std::vector<std::string>& establishments, const PortalSeriesInput& input,
                                      core::TimePoint now) {
  const auto type = documentTypeFromCode(input.type);
  if (!type || !agtDocumentTypes.contains(*type)) {
    throw core::AppError("Escolha um tipo de documento comunicado à AGT.", core::codes::validation);
  }
  PortalSeriesInput checked = input;
  checked.contingency = checkedRegime(input.contingency);
  if (auto message = validatePortalSeries(checked, establishments)) {
    throw core::AppError(*message, core::codes::validation);
  }
  DocumentSeries s;
  s.id = randomUuid();
  s.type = *type;
  s.code = normalisePortalCode(checked.code);
  s.year = checked.year;
  s.nextNumber = checked.first;
  s.active = true;
  s.source = SeriesSource::agt;
  s.establishment = checked.establishment;
  s.contingency = checked.contingency;
  s.firstNumber = checked.first;
  s.lastNumber = checked.last;
  s.requestedAt = core::isoTimestamp(now);
  s.simulated = false;
  s.origin = "portal";
  for (const auto& held : loadSeries(db, tenantId)) {
    if (held.type == s.type && held.year == s.year && held.code == s.code) deleteSeries(db, tenantId, held.id);
  }
  // From now on the documents of this type and year leave in the portal series.
  deactivateSimulatedSeries(db, tenantId, s.type, s.year);
  insertSeries(db, tenantId, s, core::isoTimestamp(now));
  return s;
}

std::vector<DocumentSeries> setSeriesActiveIn(store::Db& db, const std::string& tenantId, const std::string& id,
                                              bool active) {
  if (!updateSeriesActive(db, tenantId, id, active)) {
    throw core::AppError("Série não encontrada.", core::codes::notFound);
  }
  return loadSeries(db, tenantId);
}

void lockSeriesForNumbering(store::Db& db, const std::string& tenantId, DocumentType type, int year) {
  if (store::dialectOf(db) != store::Dialect::postgresql) return;
  // A lock on the key (company, type, year) first: it holds when the company has no series of
  // that type and year yet (the first is about to be asked of the simulator), and for members
  // whom the row policies let issue but not update series. Then the rows themselves, so that a
  // change to a series (deactivated, replaced) waits for the issue in progress.
  store::SqlParams k;
  store::countOf(db,
                 "SELECT count(*) FROM (SELECT pg_advisory_xact_lock(hashtextextended(" +
                     k.text(tenantId + "/" + std::string(codeOf(type)) + "/" + std::to_string(year)) + ", 0))) AS held",
                 k);
  store::SqlParams p;
  store::countOf(db,
                 "SELECT count(*) FROM (SELECT id FROM document_series WHERE tenant_id = " + p.text(tenantId) +
                     " AND type = " + p.text(std::string(codeOf(type))) + " AND year = " + p.integer(year) +
                     " ORDER BY code FOR UPDATE) AS held",
                 p);
}

}  // namespace nimbora::documents
