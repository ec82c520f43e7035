/*
 * Changes a request's signed-in state, and each change saves the session through the registered
 * AuthService. Whenever the session starts, ends or changes company, per-session drafts and the
 * cached tenant are dropped. signIn renews the profile before setting the start mark. signOut
 * clears marks and drafts before signing out at the service and renews the profile last.
 */
#include "client/accounts/ui/auth_context.hpp"

#include <vector>

#include "client/accounts/auth_service.hpp"
#include "client/accounts/session_control.hpp"
#include "client/core/app_error.hpp"

namespace nimbora::accounts::ui {

namespace {

void resetReads(shell::RequestContext& ctx) {
  // Removes every key under kDraftPrefix and marks the tenant as not loaded, so the old company's
  // data is not reused.
  for (const auto& key : ctx.core.profile().keys(kDraftPrefix)) ctx.core.profile().remove(key);
  ctx.tenantLoaded_ = false;
  ctx.tenant_.reset();
}

AuthService& service(shell::RequestContext& ctx) { return ctx.core.services().get<AuthService>(); }

}  // namespace

void signIn(shell::RequestContext& ctx, core::User user) {
  ctx.renewProfile();
  startMarks(ctx.core);
  resetReads(ctx);
  core::Session s{std::move(user), std::nullopt};
  // A user with several companies, or none, starts without a tenant and must pick one with
  // selectTenant.
  if (s.user.tenantIds.size() == 1) s.tenantId = s.user.tenantIds.front();
  service(ctx).saveSession(ctx.core, s);
}

void selectTenant(shell::RequestContext& ctx, const std::string& tenantId) {
  const auto& current = ctx.core.session();
  if (!current) throw core::AppError("Inicie sessão para continuar.", core::codes::forbidden);
  auto& auth = service(ctx);
  core::User user = current->user;
  // Membership is checked against the fresh user from the service when it returns one, otherwise
  // against the session's copy.
  if (auto fresh = auth.currentUser(ctx.core)) user = *fresh;
  const bool member = std::find(user.tenantIds.begin(), user.tenantIds.end(), tenantId) != user.tenantIds.end();
  if (!member) throw core::AppError("Empresa não encontrada.", core::codes::notFound);
  // The role comes from the membership in the chosen company, not from the previous session.
  user.role = auth.roleFor(ctx.core, user.id, tenantId);
  resetReads(ctx);
  auth.saveSession(ctx.core, core::Session{std::move(user), tenantId});
}

void refreshUser(shell::RequestContext& ctx) {
  const auto& current = ctx.core.session();
  if (!current) return;
  auto fresh = service(ctx).currentUser(ctx.core);
  if (!fresh) return;
  // The fresh record keeps the session's role, the one selectTenant set for the current company.
  fresh->role = current->user.role;
  core::Session s{std::move(*fresh), current->tenantId};
  service(ctx).saveSession(ctx.core, s);
}

void signOut(shell::RequestContext& ctx) {
  clearMarks(ctx.core);
  resetReads(ctx);
  try {
    service(ctx).logout(ctx.core);
  } catch (const std::exception&) {
    // The local session goes whatever the backend answers.
  }
  service(ctx).saveSession(ctx.core, std::nullopt);
  ctx.renewProfile();
}

std::optional<std::string> safeNext(std::string_view next) {
  if (next.empty() || next.front() != '/') return std::nullopt;
  // Refuses "//host" and "/\host", which browsers may read as another site. Control characters
  // (below 0x20, and 0x7f) are refused anywhere in the path.
  if (next.size() > 1 && (next[1] == '/' || next[1] == '\\')) return std::nullopt;
  for (unsigned char c : next) {
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  }
  return std::string(next);
}

}  // namespace nimbora::accounts::ui
