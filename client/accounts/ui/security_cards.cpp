/*
 * Builds the two cards of the settings screen's security section and serves the actions their
 * buttons post. The 2FA card is drawn from the TwoFactor service's state in one of three forms:
 * enabled, pending setup, or off. Each 2FA handler first answers 401 when there is no session,
 * then changes that state. It then returns a freshly rendered card, which htmx swaps over the
 * element with id kCardId. The sessions card only describes the current policy and offers the
 * sign-out-everywhere action, which ends this browser's session too and redirects to the sign-in
 * page.
 */
#include "client/accounts/ui/security_cards.hpp"

#include "client/accounts/ui/auth_context.hpp"
#include "client/accounts/auth_service.hpp"
#include "client/shell/forms.hpp"
#include "client/accounts/ui/pages.hpp"
#include "client/accounts/session_control.hpp"
#include "client/accounts/totp.hpp"
#include "client/accounts/two_factor.hpp"
#include "client/core/app_error.hpp"
#include "client/core/jsnumber.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::accounts::ui {

using namespace web::html;

namespace {

// The card's id and every hx-target "#…" are built from this one constant. The HTML an action
// returns therefore replaces the whole card, and the swap stays matched only while both use it.
constexpr const char* kCardId = "cartao-2fa";

// Puts a body inside the card's section, header and status badge. An enabled card shows "Ativo" in
// the success tone, otherwise "Inativo" in the neutral tone. The data-testid lets tests read that
// state.
Node cardFrame(bool enabled, Node body) {
  return section().cls("panel security-card").id(kCardId).attr("aria-labelledby", "titulo-2fa")(
      header().cls("panel__header")(
          div().cls("security-card__title")(span()(shell::icon("shield-check")).cls("security-card__icon"),
                                            h2("Autenticação de dois fatores (2FA)").id("titulo-2fa")),
          span(enabled ? "Ativo" : "Inativo").cls(enabled ? "badge badge--dot tone-success" : "badge badge--dot tone-neutral")
              .attr("data-testid", "estado-2fa")),
      div().cls("panel__body")(std::move(body)));
}

// The button is type="button", so it never submits a surrounding form. It posts to url with no
// form fields and replaces the whole card (outerHTML) with the response, which suits start and
// cancel actions.
Node hxButton(const std::string& labelText, const std::string& url, const char* classes) {
  return button(labelText).cls(classes).attr("type", "button").attr("hx-post", url).attr("hx-target", std::string("#") + kCardId)
      .attr("hx-swap", "outerHTML");
}

// The otpauth address comes from the service when it has one. Otherwise it is built from the
// session user's e-mail and the secret, so a session must exist. With an empty setup.qr, qr stays
// a default Node and no image is drawn. The secret is shown grouped for reading, but the copy
// button copies it raw. The form posts the field "code", and error fills the notice slot above it.
Node setupBody(shell::RequestContext& ctx, const TotpSetup& setup, const std::string& error) {
  const std::string uri = !setup.uri.empty() ? setup.uri : otpauthUri(ctx.core.session()->user.email, setup.secret);
  Node qr;
  if (!setup.qr.empty()) qr = img(setup.qr, "Código QR para a app de autenticação").cls("security-card__qr");
  return fragment(
      p("Adicione a conta na sua app de autenticação (Google Authenticator, Microsoft Authenticator, 1Password…) e "
        "confirme com o código que ela mostra.")
          .cls("muted"),
      std::move(qr),
      div().cls("secret-box")(
          div().cls("secret-box__label small muted")(text("Chave de configuração")),
          div().cls("secret-box__row")(code(groupSecret(setup.secret)).cls("secret-box__value").attr("data-testid", "chave-2fa"),
                                       button()(shell::icon("copy", "icon--sm"), text("Copiar")).cls("btn btn--sm").attr("type", "button")
                                           .attr("data-copy", setup.secret).attr("data-copied", "Chave copiada.")),
          p("Tipo de chave: baseada no tempo, 6 dígitos, 30 segundos.").cls("small muted"),
          button()(shell::icon("copy", "icon--sm"), text("Copiar endereço otpauth")).cls("btn btn--sm btn--ghost").attr("type", "button")
              .attr("data-copy", uri).attr("data-copied", "Endereço copiado.")),
      el("form").cls("security-card__confirm").attr("hx-post", "/conta/2fa/confirmar").attr("hx-target", std::string("#") + kCardId)
          .attr("hx-swap", "outerHTML")(
              shell::noticeSlot("aviso-2fa", "danger", error, false),
              shell::field("code", "Código",
                        shell::textInput("text", "code", "", "ativar-").attr("inputmode", "numeric").attr("maxlength", "7")
                            .attr("autocomplete", "one-time-code").cls("code-input"),
                        {.idPrefix = "ativar-"}),
              div().cls("actions")(button("Confirmar e ativar").cls("btn btn--primary").attr("type", "submit"),
                                   hxButton("Cancelar", "/conta/2fa/cancelar", "btn btn--ghost"))));
}

// Re-renders the card, passing error through; only the pending-setup form displays it. A non-empty
// toast also attaches an htmx "toast" trigger in the success tone. With both arguments empty, the
// answer is just the card.
web::Response cardAnswer(shell::RequestContext& ctx, const std::string& toast = {}, const std::string& error = {}) {
  web::Response r = web::Response::html(twoFactorCard(ctx, error).str());
  if (!toast.empty()) r.hxTrigger("toast", shell::toastDetail(toast, "success"));
  return r;
}

// Looks the service up in the core's registry on every call, so the handlers and the card read the
// same instance.
TwoFactor& twoFactor(shell::RequestContext& ctx) { return ctx.core.services().get<TwoFactor>(); }

}  // namespace

// An AppError becomes a 422 carrying its message, or a default when the message is empty, and the
// card is left as it was. On success the re-rendered card finds the pending setup and shows the
// key and QR step.
web::Response beginPost(shell::RequestContext& ctx) {
  if (!ctx.core.session()) return web::Response::error(401, "Inicie sessão para continuar.");
  try {
    twoFactor(ctx).beginSetup(ctx.core);
  } catch (const core::AppError& e) {
    return web::Response::error(422, e.message().empty() ? "Não foi possível iniciar o 2FA." : e.message());
  }
  return cardAnswer(ctx);
}

// A rejected code does not become an error status. The card is re-rendered with the message inside
// the setup form so the user can try again. Success re-renders the enabled card with a toast.
web::Response confirmPost(shell::RequestContext& ctx) {
  if (!ctx.core.session()) return web::Response::error(401, "Inicie sessão para continuar.");
  try {
    twoFactor(ctx).confirmSetup(ctx.core, ctx.req.formValue("code"));
  } catch (const core::AppError& e) {
    return cardAnswer(ctx, {}, e.message().empty() ? "Falhou a verificação." : e.message());
  }
  return cardAnswer(ctx, "Autenticação de dois fatores ativada.");
}

// cancelSetup is not wrapped in try, so any exception it throws goes up to the caller. Otherwise
// the card re-renders in whatever state the service now reports.
web::Response cancelPost(shell::RequestContext& ctx) {
  if (!ctx.core.session()) return web::Response::error(401, "Inicie sessão para continuar.");
  twoFactor(ctx).cancelSetup(ctx.core);
  return cardAnswer(ctx);
}

web::Response disablePost(shell::RequestContext& ctx) {
  if (!ctx.core.session()) return web::Response::error(401, "Inicie sessão para continuar.");
  twoFactor(ctx).disable(ctx.core, ctx.req.formValue("code"));  // a wrong code answers as a toast
  return cardAnswer(ctx, "2FA desativado.");
}

// logoutEverywhere runs before signOut. Any std::exception therefore answers 422 and leaves this
// browser signed in. Only after success is the local session ended and the redirect sent. The
// redirect also carries a "sessao-terminada" trigger whose JSON holds the same reason as the URL.
web::Response everywherePost(shell::RequestContext& ctx) {
  if (!ctx.core.session()) return web::Response::error(401, "Inicie sessão para continuar.");
  try {
    ctx.core.services().get<AuthService>().logoutEverywhere(ctx.core);
  } catch (const std::exception&) {
    return web::Response::error(422, "Não foi possível terminar as outras sessões. Tente de novo.");
  }
  signOut(ctx);
  web::Response r = shell::redirect(ctx, std::string("/login?motivo=") + kReasonEverywhere);
  r.hxTrigger("sessao-terminada", nlohmann::json{{"motivo", kReasonEverywhere}}.dump());
  return r;
}

// The states are checked in order: enabled wins over a pending setup, which wins over off. The
// enabled form opens a dialog whose form posts the confirming code and swaps the card. The error
// argument reaches only the pending-setup branch.
Node twoFactorCard(shell::RequestContext& ctx, const std::string& error) {
  auto& tf = twoFactor(ctx);
  const bool enabled = tf.status(ctx.core);
  if (enabled) {
    return cardFrame(true, fragment(
        p("A conta pede um código da app de autenticação, além da palavra-passe.").cls("muted"),
        button("Desativar 2FA").cls("btn").attr("type", "button").attr("data-dialog-open", "desativar-2fa"),
        el("dialog").id("desativar-2fa").attr("aria-labelledby", "desativar-2fa-titulo")(
            el("form").attr("hx-post", "/conta/2fa/desativar").attr("hx-target", std::string("#") + kCardId)
                .attr("hx-swap", "outerHTML")(
                div().cls("dialog__header")(h2("Desativar 2FA").id("desativar-2fa-titulo"),
                                            button()(shell::icon("x")).cls("icon-button").attr("type", "button")
                                                .attr("aria-label", "Fechar").attr("data-dialog-close", "")),
                div().cls("dialog__body")(
                    p("Confirme com um código atual da app de autenticação."),
                    shell::field("code", "Código de 6 dígitos",
                              shell::textInput("text", "code", "", "desativar-").attr("inputmode", "numeric").attr("maxlength", "7")
                                  .attr("autocomplete", "one-time-code").cls("code-input"),
                              {.idPrefix = "desativar-"})),
                div().cls("dialog__footer")(button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""),
                                            button("Desativar 2FA").cls("btn btn--danger").attr("type", "submit"))))));
  }
  // pendingSetup yields an optional; when it holds a setup, the card shows the confirmation step
  // with that setup's key.
  if (auto setup = tf.pendingSetup(ctx.core)) return cardFrame(false, setupBody(ctx, *setup, error));
  return cardFrame(false, fragment(
      p("Além da palavra-passe, a entrada pede um código de 6 dígitos gerado no seu telemóvel. Protege a conta mesmo "
        "que a palavra-passe seja descoberta.")
          .cls("muted"),
      hxButton("Ativar 2FA", "/conta/2fa/iniciar", "btn btn--primary")));
}

// The displayed idle time is the lower of the policy's idleMinutes and the settings' stricter
// value. For example, a policy of 30 with a stricter 15 shows 15, and a stricter 45 is ignored.
// maxHours is printed through jsNumberText. The dialog's "Terminar todas" button posts to
// /conta/terminar-todas.
Node sessionsCard(shell::RequestContext& ctx) {
  const auto policy = currentPolicy(ctx.core);
  double idle = policy.idleMinutes;
  // A stricter value only applies when it is present and strictly below the policy's value.
  if (auto stricter = stricterIdleMinutes(ctx.settings()); stricter && *stricter < idle) idle = *stricter;
  return section().cls("panel security-card").attr("aria-labelledby", "titulo-sessoes")(
      header().cls("panel__header")(div().cls("security-card__title")(span()(shell::icon("clock")).cls("security-card__icon"),
                                                                       div()(h2("Sessões").id("titulo-sessoes"),
                                                                             p("Regras de segurança da Nimbora+, iguais para todas as empresas.")
                                                                                 .cls("small muted")))),
      div().cls("panel__body")(
          ul().cls("rules")(
              li("A sessão termina depois de " + idleTimeText(idle) + " sem atividade, com aviso 60 segundos antes."),
              li("Ao fim de " + core::jsNumberText(policy.maxHours) + " horas" + " é preciso entrar de novo, mesmo com uso contínuo."),
              li("Ao terminar num separador, termina em todos os separadores deste navegador.")),
          div().cls("security-card__footer")(
              p("Perdeu um telemóvel ou deixou a sessão aberta noutro computador?").cls("muted"),
              button()(shell::icon("log-out", "icon--sm"), text("Terminar sessão em todos os dispositivos")).cls("btn")
                  .attr("type", "button").attr("data-dialog-open", "terminar-todas")),
          el("dialog").id("terminar-todas").attr("aria-labelledby", "terminar-todas-titulo")(
              div().cls("dialog__header")(h2("Terminar todas as sessões?").id("terminar-todas-titulo")),
              div().cls("dialog__body")(p("Sai de todos os computadores e telemóveis onde a sua conta está aberta, incluindo este. "
                                          "Terá de entrar de novo.")),
              div().cls("dialog__footer")(
                  button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""),
                  button("Terminar todas").cls("btn btn--danger").attr("type", "button").attr("hx-post", "/conta/terminar-todas")))));
}


}  // namespace nimbora::accounts::ui
