/*
 * Implements the series service over the local store. Reads return the company's series or codes.
 * Every change first checks the settingsManage permission, and checks that need no store run
 * before the simulated delay. Each change then runs in one store write: requests and portal
 * registrations go to requestSeriesIn and registerPortalSeriesIn along with the company's
 * establishments, and a new establishment is added to the company record and saved.
 */
#include "client/documents/local_series_service.hpp"

#include <algorithm>

#include "client/core/app_error.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/documents/access.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/rules.hpp"
#include "client/documents/series_rules.hpp"
#include "client/companies/company_store.hpp"

namespace nimbora::documents {

namespace {

using namespace std::chrono_literals;

// Called inside the caller's store read or write, so the not-found error is thrown before anything
// is changed.
CompanyFacts companyFacts(store::Db& db, const std::string& tenantId) {
  auto facts = loadCompanyFacts(db, tenantId);
  if (!facts) throw core::AppError("Empresa não encontrada.", core::codes::notFound);
  return std::move(*facts);
}

// Length as the browser counts it: UTF-16 code units.
std::size_t utf16Length(std::string_view s) {
  // Counts every byte that is not a continuation byte once, and a lead byte of a four-byte
  // sequence twice. For example, "ação" (6 bytes) gives 4, and a 4-byte emoji gives 2.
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
  // An existing series with the same id, or with the same type, year and code, is left alone, so
  // running this twice adds nothing. All inserted series share one timestamp.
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
  // Runs before the delay and the write, so a bad regime is refused at once and nothing is stored.
  checkedRegime(request.contingency);  // refused before AGT's delay
  ctx.demoDelay(600ms);  // AGT's answer takes its time
  const auto now = ctx.now();
  return store_.write([&](store::Db& db) {
    // The company facts are read inside the same write as the request, so the request sees the
    // establishments stored at that moment.
    return requestSeriesIn(db, actor.tenantId, companyFacts(db, actor.tenantId).establishments, request, now);
  });
}

DocumentSeries LocalSeriesService::registerPortalSeries(core::Context& ctx, const PortalSeriesInput& input) {
  const Actor actor = requireActor(ctx, core::perm::settingsManage);
  const auto type = documentTypeFromCode(input.type);
  // Both an unknown type code and a type that is not reported to AGT get the same validation
  // error.
  if (!type || !agtDocumentTypes.contains(*type)) {
    throw core::AppError("Escolha um tipo de documento comunicado à AGT.", core::codes::validation);
  }
  checkedRegime(input.contingency);
  ctx.demoDelay();
  const auto now = ctx.now();
  return store_.write([&](store::Db& db) {
    return registerPortalSeriesIn(db, actor.tenantId, companyFacts(db, actor.tenantId).establishments, input, now);
  });
}

int LocalSeriesService::syncSeries(core::Context& ctx) {
  requireActor(ctx, core::perm::settingsManage);
  ctx.demoDelay();
  // Always refuses, but only after the permission check and the delay, so a user without the
  // permission sees a permission error instead.
  throw core::AppError(std::string(kSyncSeriesUnavailable), "not_configured");
}

std::vector<DocumentSeries> LocalSeriesService::setSeriesActive(core::Context& ctx, const std::string& id,
                                                                bool active) {
  const Actor actor = requireActor(ctx, core::perm::settingsManage);
  ctx.demoDelay();
  // Hands back the series list that setSeriesActiveIn produces, not just the one series that
  // changed.
  return store_.write([&](store::Db& db) { return setSeriesActiveIn(db, actor.tenantId, id, active); });
}

companies::Company LocalSeriesService::addEstablishment(core::Context& ctx, const std::string& code) {
  const Actor actor = requireActor(ctx, core::perm::settingsManage);
  const std::string trimmed = core::jsTrim(code);
  // The trimmed code must be 1 to 200 UTF-16 units long, so a code of only spaces counts as 0 and
  // is refused.
  const std::size_t length = utf16Length(trimmed);
  if (length < 1 || length > 200) {
    throw core::AppError("O código do estabelecimento deve ter entre 1 e 200 caracteres.", core::codes::validation);
  }
  ctx.demoDelay();
  const auto now = ctx.now();
  return store_.write([&](store::Db& db) {
    CompanyFacts facts = companyFacts(db, actor.tenantId);
    // The duplicate check ignores case ("Sede" matches "SEDE"), but the new code is stored trimmed
    // and with the case as typed.
    const std::string folded = lowerText(trimmed);
    for (const auto& held : facts.establishments) {
      if (lowerText(held) == folded) throw core::AppError("Este estabelecimento já existe.", core::codes::duplicate);
    }
    facts.record.establishments.push_back(trimmed);
    // The whole company record is saved with the appended establishment and returned as saved.
    companies::saveTenant(db, facts.record, now);
    return facts.record;
  });
}

}  // namespace nimbora::documents
