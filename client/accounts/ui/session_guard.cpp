// The server's session check, run before every route (see session_control.hpp for the rules).
#include "client/accounts/ui/session_guard.hpp"

#include "client/accounts/session_control.hpp"
#include "client/accounts/ui/auth_context.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::accounts::ui {

namespace {

// Pages that a signed-out visitor may see: an ended session goes on to them signed out.
bool publicAuthPage(std::string_view path) {
  // A shared document's page ("/f/") never turns into the sign-in screen.
  for (std::string_view p : {"/login", "/registo", "/recuperar", "/redefinir", "/verificar-email", "/convite/", "/f/"}) {
    if (path == p || (p.back() == '/' && path.starts_with(p))) return true;
  }
  return false;
}

// The chosen company and the role come from the membership as it is now: a user removed from
// the company goes back to the chooser, and a changed role applies at the next request.
void keepMembership(shell::RequestContext& ctx) {
  const auto& s = ctx.core.session();
  if (!s || !s->tenantId) return;
  auto* auth = ctx.core.services().find<AuthService>();
  if (!auth) return;
  core::Session next = *s;
  if (!ctx.tenant()) {
    next.tenantId.reset();
  } else {
    next.user.role = auth->roleFor(ctx.core, s->user.id, *s->tenantId);
    if (next.user.role == s->user.role) return;
  }
  auth->saveSession(ctx.core, next);
  ctx.tenantLoaded_ = false;
  ctx.tenant_.reset();
}

}  // namespace

std::optional<web::Response> enforceSession(shell::RequestContext& ctx) {
  auto& core = ctx.core;
  if (!core.session()) return std::nullopt;
  const long long now = core::epochMs(core.now());
  const auto start = readMark(core, kStartMark);
  if (!start) core.profile().set(kStartMark, std::to_string(now));
  if (auto reason = passedLimit(start, readMark(core, kActivityMark), now, currentLimits(core))) {
    signOut(ctx);
    // The sign-in page itself says why; the other public pages go on signed out.
    const bool loginPage = ctx.req.path == "/login" && ctx.req.method == "GET" && ctx.req.queryParam("motivo").empty();
    if (publicAuthPage(ctx.req.path) && !loginPage) return std::nullopt;
    return shell::redirect(ctx, "/login?motivo=" + *reason);
  }
  if (ctx.req.header(kBackgroundHeader).empty()) recordActivity(core);
  keepMembership(ctx);
  return std::nullopt;
}

}  // namespace nimbora::accounts::ui
