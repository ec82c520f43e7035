// "/recuperar" (ask for a recovery link), "/redefinir" (choose a new password with it) and
// "/verificar-email" (confirm the address with its link).
#include "client/accounts/ui/auth_context.hpp"
#include "client/accounts/ui/auth_layout.hpp"
#include "client/accounts/auth_service.hpp"
#include "client/shell/forms.hpp"
#include "client/accounts/password_rules.hpp"
#include "client/accounts/ui/pages.hpp"
#include "client/accounts/totp.hpp"
#include "client/core/app_error.hpp"
#include "client/core/text.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::accounts::ui {

using namespace web::html;

namespace {

// Metadata for the three screens. None of them sets a canonical path.
const shell::PageMeta kRecoverMeta{.title = "Recuperar palavra-passe · Nimbora+", .robots = "noindex, nofollow"};
const shell::PageMeta kResetMeta{.title = "Nova palavra-passe · Nimbora+", .robots = "noindex, nofollow"};
const shell::PageMeta kVerifyMeta{.title = "Verificar email · Nimbora+", .robots = "noindex, nofollow"};

// The shared card heading: icon, title and, only when lead is non-empty, a muted lead paragraph.
// The recovery confirmation passes an empty lead to leave it out.
Node titled(std::string_view iconName, const std::string& heading, const std::string& lead) {
  Node h = header().cls("auth__header")(span()(shell::icon(iconName, "icon--lg")).cls("auth__icon"), h1(heading));
  if (!lead.empty()) h.add(p(lead).cls("muted"));
  return h;
}

// ---- /recuperar ----

Node recoverForm(const shell::RequestContext& ctx, const std::string& email, const std::string& error) {
  // The form targets the content container rather than swapping out of band. recoverPost therefore
  // answers with whole card content: this form again with the error on the email field, or the
  // confirmation.
  return fragment(
      titled("key-round", "Recuperar palavra-passe", "Indique o email da sua conta. Enviamos um link para escolher uma nova palavra-passe."),
      el("form").cls("auth-form").attr("method", "post").attr("action", "/recuperar").attr("hx-post", "/recuperar")
          .attr("hx-target", std::string("#") + kAuthContentId).attr("novalidate", "")(
              shell::csrfField(ctx),
              shell::field("email", "Email",
                        shell::textInput("email", "email", email).attr("autocomplete", "username").attr("inputmode", "email"),
                        {.error = error}),
              button("Enviar instruções").cls("btn btn--primary btn--block btn--lg").attr("type", "submit")),
      p()(a("/login")(shell::icon("chevron-left", "icon--sm"), text("Voltar ao início de sessão"))).cls("auth__switch"));
}

}  // namespace

// Opens with an empty email and no error.
web::Response recoverPage(shell::RequestContext& ctx) {
  return authPage(ctx, AuthVariant::login, kRecoverMeta, recoverForm(ctx, "", ""));
}

// POST /recuperar. The trimmed email goes to requestReset. An AppError re-renders the form with
// its message. Otherwise the confirmation follows, whatever the service returned.
web::Response recoverPost(shell::RequestContext& ctx) {
  const std::string email = core::jsTrim(ctx.req.formValue("email"));
  // Holds the token from requestReset. When a token is present and the app is not remote, the
  // confirmation also offers a direct /redefinir link with the token URL-encoded, in place of a
  // sent email.
  std::optional<std::string> token;
  try {
    token = ctx.core.services().get<AuthService>().requestReset(ctx.core, email);
  } catch (const core::AppError& e) {
    return authAnswer(ctx, AuthVariant::login, kRecoverMeta, recoverForm(ctx, email, e.message()));
  }
  // The same answer whether or not the account exists.
  Node done = fragment(
      titled("mail", "Verifique o seu email", ""),
      p("Se existir uma conta com o email " + email +
        ", enviámos um link de recuperação. Abra o email e escolha uma nova palavra-passe. O link é válido durante 30 minutos."),
      div().cls("auth-form__stack")(
          token && !ctx.settings().remote()
              ? div().cls("demo-accounts")(p()(shell::icon("info", "icon--sm"), text("Demonstração, sem envio real de email.")),
                                           a("/redefinir?token=" + encodeUriComponent(*token))
                                               .cls("btn btn--primary btn--block").text("Abrir link de redefinição"))
              : Node(),
          a("/recuperar").cls("btn btn--block").text("Pedir outro link"),
          a("/login").cls("btn btn--ghost btn--block").text("Voltar ao início de sessão")));
  // authAnswer gives htmx only the card content, which the form's hx-target drops into the card;
  // other requests get the whole page.
  return authAnswer(ctx, AuthVariant::login, kRecoverMeta, std::move(done));
}

namespace {

// ---- /redefinir ----

Node submitButton(bool enabled, bool oob) {
  // The fixed id redefinir-guardar lets resetCheck replace this button out of band with an enabled
  // or disabled copy.
  Node b = button("Guardar palavra-passe").cls("btn btn--primary btn--block btn--lg").attr("type", "submit").id("redefinir-guardar");
  if (!enabled) b.flag("disabled");
  if (oob) b.attr("hx-swap-oob", "true");
  return b;
}

// The wrapper div posts #password and #confirm to /redefinir/verificar 120 ms after each changed
// input. That answer updates the meter, the confirm error and the submit button, which starts
// disabled.
Node resetForm(const shell::RequestContext& ctx, const std::string& token, const std::string& error) {
  return fragment(
      titled("key-round", "Nova palavra-passe", "Escolha uma palavra-passe com pelo menos 8 caracteres, com letras e números."),
      el("form").cls("auth-form").attr("method", "post").attr("action", "/redefinir").attr("hx-post", "/redefinir")
          .attr("hx-swap", "none").attr("novalidate", "")(
              shell::csrfField(ctx), input("hidden", "token").attr("value", token),
              shell::noticeSlot("redefinir-aviso", "danger", error, false),
              div().attr("hx-post", "/redefinir/verificar").attr("hx-trigger", "input changed delay:120ms")
                  .attr("hx-include", "#password, #confirm").attr("hx-swap", "none")(
                  div().cls("field")(label("Nova palavra-passe").attr("for", "password"),
                                     shell::passwordInput("password", "new-password"), strengthMeter({}, "redefinir-forca")),
                  shell::field("confirm", "Confirmar palavra-passe", shell::passwordInput("confirm", "new-password"), {})),
              submitButton(false, false)));
}

Node invalidLink() {
  return fragment(titled("circle-alert", "Link inválido", "O link de recuperação é inválido ou expirou."),
                  a("/recuperar").cls("btn btn--primary btn--block").text("Pedir um novo link"));
}

}  // namespace

// GET /redefinir. An empty token is rejected without asking the service. Otherwise canReset
// chooses between the form, which keeps the token in a hidden field, and the invalid-link card.
web::Response resetPage(shell::RequestContext& ctx) {
  const std::string token = ctx.req.queryParam("token");
  const bool valid = !token.empty() && ctx.core.services().get<AuthService>().canReset(ctx.core, token);
  return authPage(ctx, AuthVariant::login, kResetMeta, valid ? resetForm(ctx, token, "") : invalidLink());
}

// Live check for the reset form. The button is enabled only when passwordAcceptable passes and the
// two fields match. The mismatch message waits until confirm is non-empty. Example: password
// "abcd1234" with confirm "abc" gives the message and a disabled button.
web::Response resetCheck(shell::RequestContext& ctx) {
  const std::string password = ctx.req.formValue("password");
  const std::string confirm = ctx.req.formValue("confirm");
  const bool ok = passwordAcceptable(password) && password == confirm;
  Node meter = strengthMeter(password, "redefinir-forca");
  // Out of band, the meter replaces the element with its id, since the request itself uses hx-swap
  // none.
  meter.attr("hx-swap-oob", "true");
  return shell::oobAnswer(fragment(std::move(meter), shell::errorSlot("confirm",
                                                                !confirm.empty() && confirm != password
                                                                    ? "As palavras-passe não coincidem."
                                                                    : "",
                                                                {}, true),
                                submitButton(ok, true)));
}

// POST /redefinir checks the match again on the server. A mismatch answers before the service is
// called, and htmx then fills only the confirm error slot.
web::Response resetPost(shell::RequestContext& ctx) {
  const std::string token = ctx.req.formValue("token");
  const std::string password = ctx.req.formValue("password");
  if (password != ctx.req.formValue("confirm")) {
    if (!ctx.req.isHtmx()) return authPage(ctx, AuthVariant::login, kResetMeta, resetForm(ctx, token, "As palavras-passe não coincidem."));
    return shell::oobAnswer(shell::errorSlot("confirm", "As palavras-passe não coincidem.", {}, true));
  }
  try {
    // Any AppError from resetPassword shows its message in the form's notice.
    ctx.core.services().get<AuthService>().resetPassword(ctx.core, token, password);
  } catch (const core::AppError& e) {
    if (!ctx.req.isHtmx()) return authPage(ctx, AuthVariant::login, kResetMeta, resetForm(ctx, token, e.message()));
    return shell::oobAnswer(shell::noticeSlot("redefinir-aviso", "danger", e.message(), true));
  }
  // A changed password ends this browser's session as well.
  if (ctx.core.session()) signOut(ctx);
  // The redefinida=1 flag makes loginContent show the success notice.
  return shell::redirect(ctx, "/login?redefinida=1");
}

namespace {

// ---- /verificar-email ----

}  // namespace

// GET /verificar-email. Renders a waiting card that, on load, posts its token, JSON-encoded in
// hx-vals, to /verificar-email and swaps the answer into the card.
web::Response verifyPage(shell::RequestContext& ctx) {
  // The link only shows the page; the confirmation itself is a POST made by the page.
  const std::string token = ctx.req.queryParam("token");
  Node content = div().cls("auth__waiting").attr("hx-post", "/verificar-email").attr("hx-trigger", "load")
                     .attr("hx-vals", nlohmann::json{{"token", token}}.dump())
                     .attr("hx-target", std::string("#") + kAuthContentId)(
                         span().cls("spinner").attr("aria-hidden", "true"), p("A verificar o email…"));
  return authPage(ctx, AuthVariant::login, kVerifyMeta, std::move(content));
}

// The Continuar link leads to "/" with a session and to "/login" without. refreshUser runs only
// when the verified user has the same id as the signed-in user. On failure, the service message
// becomes the heading's lead.
web::Response verifyPost(shell::RequestContext& ctx) {
  const std::string next = ctx.core.session() ? "/" : "/login";
  Node content;
  try {
    auto user = ctx.core.services().get<AuthService>().verifyEmail(ctx.core, ctx.req.formValue("token"));
    if (ctx.core.session() && ctx.core.session()->user.id == user.id) refreshUser(ctx);
    content = fragment(titled("circle-check", "Email verificado", "Já pode emitir faturas e registar vendas."),
                       a(next).cls("btn btn--primary btn--block").text("Continuar"));
  } catch (const core::AppError& e) {
    content = fragment(titled("circle-alert", "Link inválido", e.message()),
                       a(next).cls("btn btn--primary btn--block").text("Continuar"));
  }
  return authAnswer(ctx, AuthVariant::login, kVerifyMeta, std::move(content));
}


}  // namespace nimbora::accounts::ui
