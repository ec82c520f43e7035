#include "client/documents/local_series_service.hpp"

#include <algorithm>

#include "client/core/app_error.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/documents/access.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/rules.hpp"
#include "client/companies/company_store.hpp"

namespace nimbora::documents {

namespace {

using namespace std::chrono_literals;

CompanyFacts companyFacts(store::Db& db, const std::string& tenantId) {
  auto facts = loadCompanyFacts(db, tenantId);
  if (!facts) throw core::AppError("Empresa não encontrada.", core::codes::notFound);
  return std::move(*facts);
}

std::string regimeOf(const std::string& contingency) {
  if (contingency == "N" || contingency == "C") return contingency;
  throw core::AppError("Regime de emissão inválido.", core::codes::validation);
}

// Length as the browser counts it: UTF-16 code units.
std::size_t utf16Length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    n += c >= 0xF0 ? 2 : 1;            // four-byte sequences are surrogate pairs
  }
  return n;
}

}  // namespace

void addDefaultSeries(store::Db& db, const std::string& tenantId, core::TimePoint now) {
  const auto held = loadSeries(db, tenantId);
  const std::string stamp = core::isoTimestamp(now);
  for (const auto& s : defaultSeries(now)) {
    const bool exists = std::any_of(held.begin(), held.end(), [&](const DocumentSeries& h) {
      return h.id == s.id || (h.type == s.type && h.year == s.year && h.code == s.code);
    });
    if (!exists) insertSeries(db, tenantId, s, stamp);
  }
}

std::vector<DocumentSeries> LocalSeriesService::listSeries(core::Context& ctx) {
  const Actor actor = currentActor(ctx);
  ctx.demoDelay();
  return store_.read([&](store::Db& db) { return loadSeries(db, actor.tenantId); });
}

std::vector<std::string> LocalSeriesService::seriesCodes(core::Context& ctx) {
  const Actor actor = currentActor(ctx);
  ctx.demoDelay();
  return store_.read([&](store::Db& db) { return loadSeriesCodes(db, actor.tenantId); });
}

SeriesRequestResult LocalSeriesService::requestSeries(core::Context& ctx, const SeriesRequest& request) {
  const Actor actor = requireActor(ctx, core::perm::settingsManage);
  SeriesRequest checked = request;
  checked.contingency = regimeOf(request.contingency);
  checked.establishment = core::jsTrim(request.establishment);
  ctx.demoDelay(600ms);  // AGT's answer takes its time
  const auto now = ctx.now();
  return store_.write([&](store::Db& db) {
    const CompanyFacts facts = companyFacts(db, actor.tenantId);
    const auto series = loadSeries(db, actor.tenantId);
    auto result = simulateSeriesRequest({series, facts.establishments}, checked, now);
    if (result.ok) insertSeries(db, actor.tenantId, *result.series, core::isoTimestamp(now));
    return result;
  });
}

DocumentSeries LocalSeriesService::registerPortalSeries(core::Context& ctx, const PortalSeriesInput& input) {
  const Actor actor = requireActor(ctx, core::perm::settingsManage);
  const auto type = documentTypeFromCode(input.type);
  if (!type || !agtDocumentTypes.contains(*type)) {
    throw core::AppError("Escolha um tipo de documento comunicado à AGT.", core::codes::validation);
  }
  PortalSeriesInput checked = input;
  checked.contingency = regimeOf(input.contingency);
  ctx.demoDelay();
  const auto now = ctx.now();
  return store_.write([&](store::Db& db) {
    const CompanyFacts facts = companyFacts(db, actor.tenantId);
    if (auto message = validatePortalSeries(checked, facts.establishments)) {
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
    for (const auto& held : loadSeries(db, actor.tenantId)) {
      if (held.type == s.type && held.year == s.year && held.code == s.code) deleteSeries(db, actor.tenantId, held.id);
    }
    // From now on the documents of this type and year leave in the portal series.
    deactivateSimulatedSeries(db, actor.tenantId, s.type, s.year);
    insertSeries(db, actor.tenantId, s, core::isoTimestamp(now));
    return s;
  });
}

int LocalSeriesService::syncSeries(core::Context& ctx) {
  requireActor(ctx, core::perm::settingsManage);
  ctx.demoDelay();
  throw core::AppError(std::string(kSyncSeriesUnavailable), "not_configured");
}

std::vector<DocumentSeries> LocalSeriesService::setSeriesActive(core::Context& ctx, const std::string& id,
                                                                bool active) {
  const Actor actor = requireActor(ctx, core::perm::settingsManage);
  ctx.demoDelay();
  return store_.write([&](store::Db& db) {
    if (!updateSeriesActive(db, actor.tenantId, id, active)) {
      throw core::AppError("Série não encontrada.", core::codes::notFound);
    }
    return loadSeries(db, actor.tenantId);
  });
}

companies::Company LocalSeriesService::addEstablishment(core::Context& ctx, const std::string& code) {
  const Actor actor = requireActor(ctx, core::perm::settingsManage);
  const std::string trimmed = core::jsTrim(code);
  const std::size_t length = utf16Length(trimmed);
  if (length < 1 || length > 200) {
    throw core::AppError("O código do estabelecimento deve ter entre 1 e 200 caracteres.", core::codes::validation);
  }
  ctx.demoDelay();
  const auto now = ctx.now();
  return store_.write([&](store::Db& db) {
    CompanyFacts facts = companyFacts(db, actor.tenantId);
    const std::string folded = lowerText(trimmed);
    for (const auto& held : facts.establishments) {
      if (lowerText(held) == folded) throw core::AppError("Este estabelecimento já existe.", core::codes::duplicate);
    }
    facts.record.establishments.push_back(trimmed);
    companies::saveTenant(db, facts.record, now);
    return facts.record;
  });
}

}  // namespace nimbora::documents
