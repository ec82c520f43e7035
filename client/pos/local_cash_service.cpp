// The cash-session service over the local store.
#include <chrono>
#include <cmath>

#include "client/core/app_error.hpp"
#include "client/core/permissions.hpp"
#include "client/documents/access.hpp"
#include "client/documents/engine.hpp"
#include "client/pos/cash.hpp"

namespace nimbora::pos {

namespace {

using namespace std::chrono_literals;
using core::AppError;

// Built in one place so that the check inside the write and the unique-index refusal both report
// the same invalidState error.
AppError alreadyOpen() { return AppError("Já existe uma caixa aberta.", core::codes::invalidState); }

bool isUniqueViolation(const std::exception& e) { return store::toDbError(e).code == "23505"; }

}  // namespace

// Needs only a current actor, not the create permission that open and close require. The open
// session and its summary are read in one read call, so the figures belong to that session;
// nullopt means no till is open.
std::optional<CashState> LocalCashService::current(core::Context& ctx) {
  const auto actor = documents::currentActor(ctx);
  ctx.demoDelay(120ms);
  return store_.read([&](store::Db& db) -> std::optional<CashState> {
    auto session = openSession(db, actor.tenantId);
    if (!session) return std::nullopt;
    auto summary = summarize(db, actor.tenantId, *session);
    return CashState{std::move(*session), std::move(summary)};
  });
}

// Both checks run before the simulated wait, so bad input fails at once. The id is "cx-" plus the
// milliseconds since the epoch of ctx.now(), and the float is rounded to money before it is stored
// and returned.
CashSession LocalCashService::open(core::Context& ctx, double openingFloat) {
  const auto actor = documents::requireActor(ctx, core::perm::documentsCreate);
  if (!std::isfinite(openingFloat)) throw AppError("Valor inválido para o fundo de maneio.", core::codes::validation);
  if (openingFloat < 0) throw AppError("O fundo de maneio não pode ser negativo.", core::codes::validation);
  ctx.demoDelay(250ms);
  const auto now = ctx.now();
  CashSession s;
  s.id = "cx-" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
  s.openedAt = core::isoTimestamp(now);
  s.openingFloat = documents::roundMoney(openingFloat);
  // An actor without a user, or with an empty name, is stored as "Utilizador", and its user id as
  // an empty string.
  s.openedBy = actor.user && !actor.user->name.empty() ? actor.user->name : "Utilizador";
  const std::string userId = actor.user ? actor.user->id : std::string();
  try {
    store_.write([&](store::Db& db) {
      // Checked under the writer, so two opens in this process are ordered and the second one sees
      // the first one's row.
      if (openSession(db, actor.tenantId)) throw alreadyOpen();
      db << "INSERT INTO cash_sessions (tenant_id, id, opened_at, opening_float, opened_by, opened_by_name)"
            " VALUES (:t, :id, :at, :f, :by, :name)",
          soci::use(actor.tenantId, "t"), soci::use(s.id, "id"), soci::use(s.openedAt, "at"),
          soci::use(s.openingFloat, "f"), soci::use(userId, "by"), soci::use(s.openedBy, "name");
    });
  } catch (const AppError&) {
    // App errors, such as alreadyOpen thrown inside the write, pass through unchanged instead of
    // being mapped as database errors.
    throw;
  } catch (const std::exception& e) {
    // Another process's open won the race: the store's unique index refused this one.
    if (isUniqueViolation(e)) throw alreadyOpen();
    throw core::mapDbError(store::toDbError(e));
  }
  return s;
}

// The closing time is taken before the transaction. Inside it, the open session is found and
// stamped, its summary is computed, and the counted and expected cash are set on the returned
// copy. The closed_at IS NULL condition leaves untouched a row that is already stamped.
CashState LocalCashService::close(core::Context& ctx, double countedCash) {
  const auto actor = documents::requireActor(ctx, core::perm::documentsCreate);
  if (!std::isfinite(countedCash)) throw AppError("Valor inválido para o valor contado.", core::codes::validation);
  if (countedCash < 0) throw AppError("O valor contado não pode ser negativo.", core::codes::validation);
  ctx.demoDelay(300ms);
  const std::string closedAt = core::isoTimestamp(ctx.now());
  return store_.write([&](store::Db& db) {
    auto session = openSession(db, actor.tenantId);
    if (!session) throw AppError("Não há caixa aberta.", core::codes::invalidState);
    session->closedAt = closedAt;
    CashState out{*session, summarize(db, actor.tenantId, *session)};
    out.session.countedCash = documents::roundMoney(countedCash);
    out.session.expectedCash = out.summary.expectedCash;
    db << "UPDATE cash_sessions SET closed_at = :at, counted_cash = :c, expected_cash = :e"
          " WHERE tenant_id = :t AND id = :id AND closed_at IS NULL",
        soci::use(closedAt, "at"), soci::use(*out.session.countedCash, "c"), soci::use(*out.session.expectedCash, "e"),
        soci::use(actor.tenantId, "t"), soci::use(out.session.id, "id");
    return out;
  });
}

}  // namespace nimbora::pos
