#include "client/recurring/local_recurring_service.hpp"

#include <chrono>

#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/permissions.hpp"
#include "client/documents/access.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/services.hpp"
#include "client/recurring/recurring_store.hpp"

namespace nimbora::recurring {

namespace {

using namespace std::chrono_literals;
using core::AppError;

AppError notFound() { return AppError("Recorrência não encontrada.", core::codes::notFound); }

}  // namespace

std::vector<Recurrence> LocalRecurringService::list(core::Context& ctx) {
  const auto actor = documents::currentActor(ctx);
  ctx.demoDelay();
  return store_.read([&](store::Db& db) { return listRecurrences(db, actor.tenantId); });
}

Recurrence LocalRecurringService::get(core::Context& ctx, const std::string& id) {
  const auto actor = documents::currentActor(ctx);
  auto r = store_.read([&](store::Db& db) { return findRecurrence(db, actor.tenantId, id); });
  if (!r) throw notFound();
  return std::move(*r);
}

Recurrence LocalRecurringService::create(core::Context& ctx, const std::string& sourceDocumentId,
                                         const RecurrenceSettings& settings) {
  const auto actor = documents::requireActor(ctx, core::perm::documentsVoid);
  ctx.demoDelay();
  const auto source = ctx.services().get<documents::DocumentService>().get(ctx, sourceDocumentId);
  checkSettings(settings, core::angolaDate(ctx.now()), true, source.type);
  if (source.status == documents::DocumentStatus::draft) {
    throw AppError("Emita a fatura antes de a tornar recorrente.", core::codes::validation);
  }
  if (source.status == documents::DocumentStatus::void_) {
    throw AppError("Uma fatura anulada não pode ser recorrente.", core::codes::validation);
  }
  Recurrence r = templateOf(source);
  r.id = documents::randomUuid();
  r.settings = storedSettings(settings);
  r.dayOfMonth = dayOfMonth(r.settings.nextDate);
  r.createdAt = core::isoTimestamp(ctx.now());
  r.createdBy = actor.user->id;
  store_.write([&](store::Db& db) { insertRecurrence(db, actor.tenantId, r); });
  return r;
}

Recurrence LocalRecurringService::update(core::Context& ctx, const std::string& id,
                                         const RecurrenceSettings& settings) {
  const auto actor = documents::requireActor(ctx, core::perm::documentsVoid);
  ctx.demoDelay();
  checkSettings(settings, core::angolaDate(ctx.now()), false, std::nullopt);
  return store_.write([&](store::Db& db) {
    auto r = findRecurrence(db, actor.tenantId, id);
    if (!r) throw notFound();
    const auto stored = storedSettings(settings);
    // Switched back on: the failure it stopped on is no longer news.
    if (stored.active && !r->settings.active) r->lastError.reset();
    if (stored.nextDate != r->settings.nextDate) r->dayOfMonth = dayOfMonth(stored.nextDate);
    r->settings = stored;
    updateRecurrenceSettings(db, actor.tenantId, *r);
    return std::move(*r);
  });
}

void LocalRecurringService::remove(core::Context& ctx, const std::string& id) {
  const auto actor = documents::requireActor(ctx, core::perm::documentsVoid);
  ctx.demoDelay();
  store_.write([&](store::Db& db) {
    if (!findRecurrence(db, actor.tenantId, id)) throw notFound();
    // The documents it issued stay; only its template and run rows go.
    deleteRecurrence(db, actor.tenantId, id);
  });
}

std::string LocalRecurringService::runNow(core::Context& ctx, const std::string& id,
                                          const std::optional<std::string>& period) {
  const auto actor = documents::requireActor(ctx, core::perm::documentsVoid);
  ctx.demoDelay(450ms);
  return run(ctx, actor.tenantId, id, period);
}

int LocalRecurringService::runDue(core::Context& ctx) {
  const auto actor = documents::requireActor(ctx, core::perm::documentsCreate);
  const std::string today = core::angolaDate(ctx.now());
  const auto all = store_.read([&](store::Db& db) { return listRecurrences(db, actor.tenantId); });
  int made = 0;
  for (const auto& r : all) {
    if (!r.settings.active || r.settings.nextDate > today) continue;
    std::string reason;
    try {
      run(ctx, actor.tenantId, r.id, r.settings.nextDate);
      ++made;
      continue;
    } catch (const AppError& e) {
      reason = e.message();
    } catch (const std::exception&) {
      reason = "Erro inesperado ao emitir.";
    }
    // Kept for the list ("Com erro") until a later run succeeds or it is switched back on.
    try {
      store_.write([&](store::Db& db) {
        auto now = findRecurrence(db, actor.tenantId, r.id);
        if (!now) return;
        now->lastError = reason;
        updateRecurrenceRun(db, actor.tenantId, *now);
      });
    } catch (const std::exception&) {
      // The next run tries again; nothing else to keep.
    }
  }
  return made;
}

std::string LocalRecurringService::run(core::Context& ctx, const std::string& tenantId, const std::string& id,
                                       const std::optional<std::string>& period) {
  auto& docs = ctx.services().get<documents::DocumentService>();
  const auto now = ctx.now();
  const std::string today = core::angolaDate(now), stamp = core::isoTimestamp(now);

  // 1. The period's document, and its run row, in one transaction (the documents service joins
  // it): either both are written or neither.
  struct Ran {
    std::string period;
    std::string documentId;
  };
  const Ran ran = store_.write([&](store::Db& db) {
    auto r = findRecurrence(db, tenantId, id);
    if (!r) throw notFound();
    if (period) {
      if (auto done = findRun(db, tenantId, id, *period)) return Ran{*period, *done};
    }
    // A period asked for that is no longer the next one and never ran: the schedule was edited
    // since; the run is of the next date as it stands.
    const std::string p = r->settings.nextDate;
    if (auto done = findRun(db, tenantId, id, p)) return Ran{p, *done};
    auto in = runInput(*r, today);
    // A recurrence keeps no exchange rate: a foreign currency takes the company's last one.
    if (in.currency != "AOA") in.exchangeRate = docs.lastExchangeRate(ctx, in.currency).value_or(1);
    if (r->settings.autoIssue) in.issueKey = runKey(*r, p);
    const auto doc = docs.save(ctx, in, r->settings.autoIssue);
    insertRun(db, tenantId, id, p, doc.id, stamp);
    return Ran{p, doc.id};
  });

  // 2. The recurrence records the run, once: a second run of the period finds it moved on.
  store_.write([&](store::Db& db) {
    auto r = findRecurrence(db, tenantId, id);
    if (!r || r->settings.nextDate != ran.period) return;
    auto& s = r->settings;
    s.nextDate = nextAfter(ran.period, s.everyMonths, r->dayOfMonth, today);
    s.active = s.active && (!s.endDate || s.nextDate <= *s.endDate);
    r->generated += 1;
    r->lastRunAt = stamp;
    r->lastDocumentId = ran.documentId;
    r->lastError.reset();
    updateRecurrenceRun(db, tenantId, *r);
  });
  return ran.documentId;
}

}  // namespace nimbora::recurring
