// What the main layout gets from this area: the session watcher (its settings for session.js
// and the warning dialog), the e-mail verification banner, and their endpoints.
#include "client/accounts/ui/auth_context.hpp"
#include "client/accounts/auth_service.hpp"
#include "client/shell/forms.hpp"
#include "client/accounts/ui/pages.hpp"
#include "client/accounts/session_control.hpp"
#include "client/accounts/totp.hpp"
#include "client/core/app_error.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::accounts::ui {

using namespace web::html;

namespace {

// Returns the stored mark for key, or fallback when none is stored.
long long markOr(const core::Context& ctx, const char* key, long long fallback) {
  return readMark(ctx, key).value_or(fallback);
}

}  // namespace

// Without a session nothing is rendered. The hidden #sessao element gives the client the limits,
// start and activity marks, and the server's current time, all as epoch milliseconds. A missing
// start or activity mark falls back to now. The warning dialog's buttons are found by their
// data-session-end and data-session-continue attributes rather than by ids.
Node sessionWatcher(shell::RequestContext& ctx) {
  if (!ctx.core.session()) return {};
  const auto limits = currentLimits(ctx.core);
  const long long now = core::epochMs(ctx.core.now());
  return fragment(
      div().id("sessao").attr("hidden", "")
          .attr("data-idle-ms", std::to_string(limits.idleMs))
          .attr("data-max-ms", std::to_string(limits.maxAgeMs))
          .attr("data-start", std::to_string(markOr(ctx.core, kStartMark, now)))
          .attr("data-activity", std::to_string(markOr(ctx.core, kActivityMark, now)))
          .attr("data-now", std::to_string(now))
          .attr("data-user", ctx.core.session()->user.id),
      el("dialog").cls("session-dialog").id("sessao-aviso").attr("aria-labelledby", "sessao-aviso-titulo")
          .attr("aria-describedby", "sessao-aviso-descricao")(
              div().cls("dialog__body")(
                  div().cls("session-dialog__icon")(shell::icon("clock", "icon--lg")),
                  h2("A sessão vai terminar").id("sessao-aviso-titulo"),
                  p("Por segurança, a sessão termina quando não há atividade durante algum tempo.").cls("muted")
                      .id("sessao-aviso-descricao"),
                  p("Termina dentro de 60 segundos.").cls("session-dialog__count").attr("aria-live", "polite")
                      .attr("data-session-count", "")),
              div().cls("dialog__footer")(
                  button("Terminar agora").cls("btn").attr("type", "button").attr("data-session-end", ""),
                  button("Continuar sessão").cls("btn btn--primary").attr("type", "button").attr("data-session-continue", "").flag("autofocus"))));
}

// The warning is drawn only when emailVerified compares equal to false. In every other case an
// empty div with the same id is returned, so later swaps aimed at #verificacao-email still find
// their target. Both banner buttons replace this element with the response.
Node verificationBanner(shell::RequestContext& ctx, const std::string& demoToken) {
  const auto& s = ctx.core.session();
  if (!s || s->user.emailVerified != false) return div().id("verificacao-email");
  Node demo;
  // A non-empty demo token adds a direct verification link with the token URI-encoded. hx-boost is
  // off on the link, so it loads as a full page.
  if (!demoToken.empty()) {
    demo = p()(text("Demonstração, sem envio real de email: "),
               a("/verificar-email?token=" + encodeUriComponent(demoToken)).attr("hx-boost", "false").text("abrir o link de verificação"))
               .cls("banner__demo");
  }
  return div().cls("banner banner--warning").id("verificacao-email").attr("role", "status")(
      shell::icon("mail"),
      div().cls("banner__text")(strong("Verifique o seu email"), br(),
                                text("Enviámos um link de confirmação para " + s->user.email +
                                     ". Enquanto o email não for verificado, a emissão de faturas e o registo de vendas ficam bloqueados."),
                                std::move(demo)),
      div().cls("banner__actions")(
          button("Reenviar email").cls("btn btn--sm").attr("type", "button").attr("hx-post", "/conta/reenviar-verificacao")
              .attr("hx-target", "#verificacao-email").attr("hx-swap", "outerHTML"),
          button("Já verifiquei").cls("btn btn--sm btn--ghost").attr("type", "button").attr("hx-post", "/conta/verificado")
              .attr("hx-target", "#verificacao-email").attr("hx-swap", "outerHTML")));
}

namespace {

// The shared 401 answer for handlers that need a session; ctx is not read.
web::Response requireSession(shell::RequestContext& ctx) {
  (void)ctx;
  return web::Response::error(401, "Inicie sessão para continuar.");
}

}  // namespace

// POST /sessao/atividade: the watcher's activity mark and, every two minutes, the backend report.
web::Response activityPost(shell::RequestContext& ctx) {
  // Activity is recorded before any report. When relatorio is "1", AuthService::touch is asked,
  // and a returned policy is adopted before the limits are read, so the JSON reflects it. expired
  // is true only when that policy says so. The answer holds idleMs, maxMs, expired and the current
  // time as activity.
  if (!ctx.core.session()) return requireSession(ctx);
  recordActivity(ctx.core, true);
  bool expired = false;
  if (ctx.req.formValue("relatorio") == "1") {
    if (auto policy = ctx.core.services().get<AuthService>().touch(ctx.core)) {
      adoptPolicy(ctx.core, *policy);
      expired = policy->expired;
    }
  }
  const auto limits = currentLimits(ctx.core);
  return web::Response::json(nlohmann::json{{"idleMs", limits.idleMs}, {"maxMs", limits.maxAgeMs}, {"expired", expired},
                                            {"activity", core::epochMs(ctx.core.now())}}
                                 .dump());
}

// POST /sessao/terminar: a tab ends the session with a reason.
web::Response endPost(shell::RequestContext& ctx) {
  // An unknown reason is refused with 422 before anything else. A known reason ends the session if
  // one exists and answers 204 either way, so a second tab ending the same session still succeeds.
  const std::string reason = ctx.req.formValue("motivo");
  if (!knownReason(reason)) return web::Response::error(422, "Motivo inválido.");
  if (ctx.core.session()) signOut(ctx);
  web::Response r;
  r.status = 204;
  return r;
}

web::Response resendPost(shell::RequestContext& ctx) {
  const auto& s = ctx.core.session();
  if (!s) return requireSession(ctx);
  auto token = ctx.core.services().get<AuthService>().resendVerification(ctx.core, s->user);
  // The new token reaches the banner only when the settings are not remote. Remote mode, or a
  // missing token, renders the banner without the demo link.
  web::Response r = web::Response::html(verificationBanner(ctx, ctx.settings().remote() ? "" : token.value_or("")).str());
  r.hxTrigger("toast", shell::toastDetail("Link de confirmação enviado para " + s->user.email + ".", "success"));
  return r;
}

web::Response verifiedPost(shell::RequestContext& ctx) {
  if (!ctx.core.session()) return requireSession(ctx);
  ctx.core.demoDelay(std::chrono::milliseconds(400));
  // The user is fetched fresh from the service instead of trusting the session copy. If no user
  // comes back, or the address is still unverified, the warning banner returns with a danger
  // toast. Only a verified user updates the session through refreshUser, after which the banner
  // renders as the empty placeholder.
  auto fresh = ctx.core.services().get<AuthService>().currentUser(ctx.core);
  if (!fresh || fresh->emailVerified == false) {
    web::Response r = web::Response::html(verificationBanner(ctx, {}).str());
    r.hxTrigger("toast", shell::toastDetail("O email ainda não foi verificado. Abra o link que enviámos.", "danger"));
    return r;
  }
  refreshUser(ctx);
  web::Response r = web::Response::html(verificationBanner(ctx, {}).str());
  r.hxTrigger("toast", shell::toastDetail("Email verificado.", "success"));
  return r;
}


}  // namespace nimbora::accounts::ui
