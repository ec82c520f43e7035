// The reading side of the local documents service, and numbering.
#include <algorithm>

#include "client/core/app_error.hpp"
#include "client/core/paging.hpp"
#include "client/documents/access.hpp"
#include "client/documents/local_document_service.hpp"
#include "client/documents/rules.hpp"
#include "client/documents/series_rules.hpp"

namespace nimbora::documents {

namespace {

using namespace std::chrono_literals;

// page() never asks the store for more rows than this, whatever page size the caller sends.
constexpr long kMaxPageSize = 1000;

// The shared error for a missing document. prepareRelated uses its own message for a missing
// source document.
core::AppError notFound() { return core::AppError("Documento não encontrado.", core::codes::notFound); }

}  // namespace

// ---- Numbering ----

NumberPlan planNumber(store::Db& db, const std::string& tenantId, const CompanyFacts& company, DocumentType type,
                      int year, const std::string& seriesCode, core::TimePoint now, const std::string& exceptId) {
  // Every way out returns the plan instead of throwing, including a refusal, so a caller can see
  // why a number cannot be given.
  NumberPlan plan;
  // Called before the series and the current position are read, so both reads come after it.
  lockSeriesForNumbering(db, tenantId, type, year);
  const auto series = loadSeries(db, tenantId, type, year);
  // An empty code means no code was asked for, and pickSeries chooses one by itself.
  const std::optional<std::string_view> code =
      seriesCode.empty() ? std::nullopt : std::optional<std::string_view>(seriesCode);
  if (const auto* s = pickSeries(series, type, year, code)) plan.series = *s;

  // The simulator is asked only for a type reported to AGT, and only when no code was asked for. A
  // code that matches no series is refused and never requested.
  if (!plan.series && agtDocumentTypes.contains(type) && !code) {
    // A reported type with no series yet: ask the simulator, as AGT would be asked.
    std::vector<std::string> establishments = company.establishments;
    // When the company has no establishments recorded, the request names "SEDE", so the simulator
    // is always given one.
    if (establishments.empty()) establishments.emplace_back("SEDE");
    // All of the company's series, of every type and year, are given to the simulator, not just
    // the ones loaded above.
    const auto all = loadSeries(db, tenantId);
    auto requested = simulateSeriesRequest({all, establishments},
                                           {std::string(codeOf(type)), year, establishments.front(), "N"}, now);
    // A refused simulated request leaves plan.series empty, which leads to the no_series refusal
    // below.
    if (requested.ok) {
      plan.series = std::move(requested.series);
      // Marks the series as not stored yet; takeNumber inserts it only when the number is actually
      // taken.
      plan.requested = true;
    }
  }
  // The message depends on the type: for a type reported to AGT the user is told to request a
  // series, for any other type to create one.
  if (!plan.series) {
    const std::string t(codeOf(type)), y = std::to_string(year);
    plan.refusal = core::AppError(agtDocumentTypes.contains(type)
                                      ? "Não há uma série autorizada pela AGT para " + t + " em " + y +
                                            ". Peça uma série em Configurações, Séries e documentos."
                                      : "Não há uma série ativa para " + t + " em " + y +
                                            ". Crie uma em Configurações, Séries e documentos.",
                                  "no_series");
    return plan;
  }
  // A portal series may start its authorised range above 1.
  const SeriesPosition position = seriesPosition(db, tenantId, type, plan.series->code, year, exceptId);
  // Examples: with highest 0 and first number 1 the plan gets 1; with highest 41 and first number
  // 101 it gets 101; with highest 120 and first number 101 it gets 121.
  plan.number = std::max(position.highest + 1, plan.series->firstNumber);
  plan.contingency = isContingency(*plan.series);
  plan.latestDate = position.latestDate;
  // Only a series with a lastNumber can run out. For example, lastNumber 500 with highest 500
  // plans 501 and is refused, but the series and number stay in the plan.
  if (plan.series->lastNumber && plan.number > *plan.series->lastNumber) {
    plan.refusal = core::AppError("A série " + plan.series->code +
                                      " esgotou a numeração autorizada. Peça a extensão da série à AGT.",
                                  "series_exhausted");
  }
  return plan;
}

AllocatedNumber takeNumber(store::Db& db, const std::string& tenantId, const NumberPlan& plan, core::TimePoint now) {
  // The refusal is thrown inside the caller's write, so nothing the operation changed is kept.
  if (plan.refusal) throw *plan.refusal;
  // Only a series that the simulator supplied is stored, stamped with now; a series that already
  // existed is used as it is.
  if (plan.requested) insertSeries(db, tenantId, *plan.series, core::isoTimestamp(now));
  AllocatedNumber out;
  out.series = *plan.series;
  out.number = plan.number;
  out.contingency = plan.contingency;
  out.latestDate = plan.latestDate;
  return out;
}

AllocatedNumber allocateNumber(store::Db& db, const std::string& tenantId, const CompanyFacts& company,
                               DocumentType type, int year, const std::string& seriesCode, core::TimePoint now,
                               const std::string& exceptId) {
  // Both steps run on the same db, so the plan and any series it inserts belong to one
  // transaction.
  return takeNumber(db, tenantId, planNumber(db, tenantId, company, type, year, seriesCode, now, exceptId), now);
}

std::string previewNumberIn(store::Db& db, const std::string& tenantId, DocumentType type,
                            const std::string& seriesCode, const std::string& issueDate) {
  // The year is taken from the first four characters; previewNumber always passes a valid ISO
  // date.
  const int year = yearOfDate(issueDate);
  const auto series = loadSeries(db, tenantId, type, year);
  const std::optional<std::string_view> asked =
      seriesCode.empty() ? std::nullopt : std::optional<std::string_view>(seriesCode);
  const DocumentSeries* picked = pickSeries(series, type, year, asked);
  std::string code;
  if (picked) {
    code = picked->code;
  } else if (!seriesCode.empty()) {
    code = seriesCode;
  } else if (agtDocumentTypes.contains(type)) {
    // The code the simulator would give the first series.
    code = nextAgtSeriesCode(series, type, year, "N");
  } else {
    // A type that is not reported to AGT and has no series is shown with its own type code as the
    // series code.
    code = std::string(codeOf(type));
  }
  const long long next =
      std::max(seriesPosition(db, tenantId, type, code, year, "").highest + 1, picked ? picked->firstNumber : 1LL);
  // Nothing is reserved or written, so two previews can show the same number.
  return formatFullNumber(type, code, year, next);
}

// ---- Reads ----

std::vector<Document> LocalDocumentService::list(core::Context& ctx, const DocumentFilter& filter) {
  const Actor actor = currentActor(ctx);
  ctx.demoDelay();
  const std::string today = core::utcDate(ctx.now());
  auto rows = store_.read([&](store::Db& db) {
    // The list is capped at kFetchCeiling rows, and today's date is passed to the store for
    // date-based filtering.
    return listDocuments(db, actor.tenantId, filter, today, static_cast<std::size_t>(core::kFetchCeiling));
  });
  // Overdue is worked out when the data is read, using today's UTC date; the stored status is
  // never changed.
  for (auto& d : rows) d = withOverdue(std::move(d), today);
  return rows;
}

DocumentPage LocalDocumentService::page(core::Context& ctx, const DocumentFilter& filter,
                                        const DocumentPaging& paging) {
  const Actor actor = currentActor(ctx);
  ctx.demoDelay();
  DocumentPaging bounded = paging;
  // For example, a request for 5000 rows per page is cut to 1000.
  bounded.pageSize = std::min(paging.pageSize, kMaxPageSize);
  const std::string today = core::utcDate(ctx.now());
  auto out = store_.read([&](store::Db& db) { return pageDocuments(db, actor.tenantId, filter, bounded, today); });
  for (auto& d : out.rows) d = withOverdue(std::move(d), today);
  return out;
}

double LocalDocumentService::invoicedSum(core::Context& ctx, const DocumentFilter& filter) {
  const Actor actor = currentActor(ctx);
  ctx.demoDelay();
  const std::string today = core::utcDate(ctx.now());
  return store_.read([&](store::Db& db) { return sumInvoiced(db, actor.tenantId, filter, today); });
}

Document LocalDocumentService::get(core::Context& ctx, const std::string& id) {
  const Actor actor = currentActor(ctx);
  // A shorter simulated delay than most reads, because a single document is fetched.
  ctx.demoDelay(160ms);
  auto doc = store_.read([&](store::Db& db) { return findDocument(db, actor.tenantId, id); });
  if (!doc) throw notFound();
  return withOverdue(std::move(*doc), core::utcDate(ctx.now()));
}

std::vector<Document> LocalDocumentService::related(core::Context& ctx, const std::string& id) {
  const Actor actor = currentActor(ctx);
  ctx.demoDelay();
  // The lookup and the related search share one read, so both see the same state of the store.
  return store_.read([&](store::Db& db) {
    auto doc = findDocument(db, actor.tenantId, id);
    if (!doc) throw notFound();
    return relatedDocuments(db, actor.tenantId, *doc);
  });
}

std::optional<double> LocalDocumentService::lastExchangeRate(core::Context& ctx, const std::string& currency) {
  const Actor actor = currentActor(ctx);
  ctx.demoDelay();
  return store_.read([&](store::Db& db) { return latestExchangeRate(db, actor.tenantId, currency); });
}

DocumentInput LocalDocumentService::prepareCorrection(core::Context& ctx, const std::string& id) {
  const Actor actor = currentActor(ctx);
  ctx.demoDelay(120ms);
  auto doc = store_.read([&](store::Db& db) { return findDocument(db, actor.tenantId, id); });
  if (!doc) throw notFound();
  // The correction is dated with Angola's date, while overdue elsewhere uses the UTC date.
  return documents::prepareCorrection(*doc, core::angolaDate(ctx.now()));
}

DocumentInput LocalDocumentService::prepareRelated(core::Context& ctx, const std::string& id, DocumentType type) {
  const Actor actor = currentActor(ctx);
  ctx.demoDelay(120ms);
  auto doc = store_.read([&](store::Db& db) { return findDocument(db, actor.tenantId, id); });
  if (!doc) throw core::AppError("Documento de origem não encontrado.", core::codes::notFound);
  return documents::prepareRelated(*doc, type, core::angolaDate(ctx.now()));
}

std::string LocalDocumentService::previewNumber(core::Context& ctx, DocumentType type, const std::string& seriesCode,
                                                const std::string& issueDate) {
  const Actor actor = currentActor(ctx);
  // Shown while typing: answered at once, no simulated latency.
  const std::string date = isIsoDate(issueDate) ? issueDate : core::angolaDate(ctx.now());
  return store_.read([&](store::Db& db) { return previewNumberIn(db, actor.tenantId, type, seriesCode, date); });
}

}  // namespace nimbora::documents
