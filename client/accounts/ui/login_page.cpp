// "/login": the sign-in form, its second step for accounts with two-factor authentication, the
// notice of an ended session and, in demo mode, the accounts to try.
#include "client/accounts/ui/auth_context.hpp"
#include "client/accounts/ui/auth_layout.hpp"
#include "client/accounts/auth_service.hpp"
#include "client/shell/forms.hpp"
#include "client/accounts/ui/pages.hpp"
#include "client/accounts/session_control.hpp"
#include "client/companies/identity_rules.hpp"
#include "client/core/app_error.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"
#include "client/accounts/demo_users.hpp"

namespace nimbora::accounts::ui {

using namespace web::html;

namespace {

// Every /login answer uses this metadata, so the form, the code step and the back step all carry
// the same title, robots rule and canonical path.
const shell::PageMeta kMeta{.title = "Entrar · Nimbora+", .robots = "noindex, nofollow", .canonicalPath = "/login"};

// The values and messages for one render of the sign-in form. An empty error string leaves its
// slot blank. No password is kept here, so a re-rendered form comes back with an empty password
// field.
struct LoginValues {
  std::string email;
  std::string next;
  std::string emailError;
  std::string passwordError;
  std::string formError;
};

// Lists the demo accounts as buttons that carry their email in data-demo-email. The first account
// is named in the lead sentence. With no accounts, that name is empty and the list has no items.
Node demoAccounts(const shell::RequestContext& ctx) {
  const auto users = accounts::demoUsers(ctx.settings().demoAccountEmail);
  Node list = ul().cls("demo-accounts__list");
  for (const auto& u : users) {
    list.add(li()(button()(span(u.email).cls("demo-accounts__email"),
                           span(std::string(core::roleLabel(u.role))).cls("badge tone-neutral"))
                      .cls("demo-accounts__pick")
                      .attr("type", "button")
                      .attr("data-demo-email", u.email)
                      .attr("title", "Usar " + u.email)));
  }
  // front() is read only when the list holds at least one user.
  const std::string main = users.empty() ? std::string() : users.front().email;
  return div().cls("demo-accounts")(
      p()(shell::icon("info", "icon--sm"), span()(text("Demonstração: "), strong(main),
                                                   text(" com qualquer palavra-passe de 4 ou mais caracteres."))),
      el("details")(el("summary")(text("Experimentar com outro perfil")), std::move(list)));
}

// The form posts with hx-swap none, so an htmx answer changes the page only through out-of-band
// elements. That is why loginPost answers with the login-aviso, email and password slots rather
// than a new form.
Node loginForm(const shell::RequestContext& ctx, const LoginValues& v) {
  Node form = el("form").cls("auth-form").attr("method", "post").attr("action", "/login").attr("hx-post", "/login")
                  .attr("hx-swap", "none").attr("novalidate", "");
  // The hidden next field carries the already filtered target through the post, so the landing
  // after sign-in survives the round trip.
  form(shell::csrfField(ctx), input("hidden", "next").attr("value", v.next),
       shell::noticeSlot("login-aviso", "danger", v.formError, false),
       shell::field("email", "Email",
                 shell::textInput("email", "email", v.email).attr("autocomplete", "username").attr("inputmode", "email")
                     .attr("placeholder", "nome@empresa.ao"),
                 {.error = v.emailError}),
       shell::field("password", "Senha", shell::passwordInput("password", "current-password"), {.error = v.passwordError}),
       div().cls("auth-form__row")(a("/recuperar").cls("small").text("Esqueceu a palavra-passe?")),
       button("Entrar").cls("btn btn--primary btn--block btn--lg").attr("type", "submit"));
  return form;
}

// Builds the whole sign-in card: notices taken from the query string, the heading, the form, the
// sign-up link and, when not remote, the demo accounts.
Node loginContent(const shell::RequestContext& ctx, const LoginValues& v) {
  Node content;
  const std::string reason = ctx.req.queryParam("motivo");
  // endedNotice turns the motivo value into notice text. An empty text, as for a missing reason,
  // shows no notice.
  if (auto notice = endedNotice(reason); !notice.empty()) {
    content.add(shell::notice("info", fragment(shell::icon("clock", "icon--sm"), span(std::string(notice))), "sessao-terminada"));
  }
  // Only the exact value 1 shows the success notice. resetPost redirects here with it after a
  // password change.
  if (ctx.req.queryParam("redefinida") == "1") {
    content.add(shell::notice("success", text("Palavra-passe alterada. Inicie sessão.")));
  }
  content.add(header().cls("auth__header")(h1("Bem-vindo de volta"),
                                           p("Insira as suas credenciais para aceder à sua conta.").cls("muted")));
  content.add(loginForm(ctx, v));
  content.add(p()(text("Não tem uma conta? "), a("/registo").text("Criar conta grátis")).cls("auth__switch"));
  if (!ctx.settings().remote()) content.add(demoAccounts(ctx));
  return content;
}

// The second step. The code form posts to /login/codigo with next and renders its submit button
// disabled. The separate Voltar form posts to /login/voltar and targets the content container, so
// its answer replaces the whole card.
Node codeForm(const shell::RequestContext& ctx, const std::string& next, const std::string& error) {
  return fragment(
      header().cls("auth__header")(span()(shell::icon("shield-check", "icon--lg")).cls("auth__icon"),
                                   h1("Verificação em dois passos"),
                                   p("Introduza o código de 6 dígitos da sua app de autenticação.").cls("muted")),
      el("form").cls("auth-form").attr("method", "post").attr("action", "/login/codigo").attr("hx-post", "/login/codigo")
          .attr("hx-swap", "none").attr("novalidate", "")(
              shell::csrfField(ctx), input("hidden", "next").attr("value", next),
              shell::noticeSlot("codigo-aviso", "danger", error, false),
              shell::field("code", "Código",
                        shell::textInput("text", "code", "").attr("inputmode", "numeric").attr("maxlength", "7")
                            .attr("autocomplete", "one-time-code").attr("data-code-input", "").cls("code-input")),
              button("Verificar").cls("btn btn--primary btn--block btn--lg").attr("type", "submit").attr("data-code-submit", "")
                  .flag("disabled")),
      el("form").attr("method", "post").attr("action", "/login/voltar").attr("hx-post", "/login/voltar")
          .attr("hx-target", std::string("#") + kAuthContentId)(
              shell::csrfField(ctx), input("hidden", "next").attr("value", next),
              button()(shell::icon("chevron-left", "icon--sm"), text("Voltar")).cls("btn btn--ghost btn--block").attr("type", "submit")));
}

// Wraps content in an element with the card's id and hx-swap-oob. An answer to a form posted with
// hx-swap none can then still replace the whole card, as when moving between the password and code
// steps.
Node replaceContent(Node content) {
  return div().id(kAuthContentId).attr("hx-swap-oob", "true")(std::move(content));
}

// The success path of both loginPost and codePost: signs the user in, then redirects to
// landingFor(next).
web::Response signedIn(shell::RequestContext& ctx, core::User user, const std::string& next) {
  signIn(ctx, std::move(user));
  return shell::redirect(ctx, landingFor(ctx, next));
}

}  // namespace

// GET /login. With an open session it goes straight to the landing. Otherwise it removes
// nimbora.login-pending from the profile and shows a fresh form.
web::Response loginPage(shell::RequestContext& ctx) {
  // A missing or rejected next becomes empty, which landingFor turns into a default destination.
  const std::string next = safeNext(ctx.req.queryParam("next")).value_or("");
  if (ctx.core.session()) return shell::redirect(ctx, landingFor(ctx, next));
  // A sign-in that waited for its code starts again from the form.
  ctx.core.profile().remove("nimbora.login-pending");
  return authPage(ctx, AuthVariant::login, kMeta, loginContent(ctx, {.next = next}));
}

web::Response loginPost(shell::RequestContext& ctx) {
  LoginValues v;
  v.email = core::jsTrim(ctx.req.formValue("email"));
  v.next = safeNext(ctx.req.formValue("next")).value_or("");
  const std::string password = ctx.req.formValue("password");
  if (v.email.empty()) v.emailError = "Indique o email.";
  else if (!companies::validEmail(v.email)) v.emailError = "Email inválido.";
  if (password.empty()) v.passwordError = "Indique a palavra-passe.";
  if (v.emailError.empty() && v.passwordError.empty()) {
    try {
      auto user = ctx.core.services().get<AuthService>().login(ctx.core, v.email, password);
      return signedIn(ctx, std::move(user), v.next);
    } catch (const core::AppError& e) {
      // kMfaRequired means the password was accepted but a second factor is needed. The answer
      // then swaps the card for the code form instead of showing an error.
      if (e.code() == kMfaRequired) {
        // The password was right: what follows belongs to a new profile id.
        ctx.renewProfile();
        if (!ctx.req.isHtmx()) return authPage(ctx, AuthVariant::login, kMeta, codeForm(ctx, v.next, ""));
        return shell::oobAnswer(replaceContent(codeForm(ctx, v.next, "")));
      }
      // Any other service error goes to the form notice, with a fallback text when the error has
      // no message.
      v.formError = e.message().empty() ? "Não foi possível iniciar sessão." : e.message();
    }
  }
  // A plain post rebuilds the whole page with values and errors. An htmx post sends only the three
  // message slots, each one whether or not it has a message, so an earlier message is replaced by
  // the current one or by an empty slot.
  if (!ctx.req.isHtmx()) return authPage(ctx, AuthVariant::login, kMeta, loginContent(ctx, v));
  return shell::oobAnswer(fragment(shell::noticeSlot("login-aviso", "danger", v.formError, true),
                                shell::errorSlot("email", v.emailError, {}, true),
                                shell::errorSlot("password", v.passwordError, {}, true)));
}

// POST /login/codigo. A right code signs in. invalidState sends the visitor back to the password
// form with the message. Any other error keeps the code form and puts the message in its notice.
web::Response codePost(shell::RequestContext& ctx) {
  const std::string next = safeNext(ctx.req.formValue("next")).value_or("");
  std::string error;
  try {
    auto user = ctx.core.services().get<AuthService>().verifyLoginCode(ctx.core, ctx.req.formValue("code"));
    return signedIn(ctx, std::move(user), next);
  } catch (const core::AppError& e) {
    error = e.message().empty() ? "Código inválido." : e.message();
    // Too many attempts or an expired wait: back to the password.
    if (e.code() == core::codes::invalidState) {
      LoginValues v{.next = next, .formError = error};
      if (!ctx.req.isHtmx()) return authPage(ctx, AuthVariant::login, kMeta, loginContent(ctx, v));
      return shell::oobAnswer(replaceContent(loginContent(ctx, v)));
    }
  }
  if (!ctx.req.isHtmx()) return authPage(ctx, AuthVariant::login, kMeta, codeForm(ctx, next, error));
  return shell::oobAnswer(shell::noticeSlot("codigo-aviso", "danger", error, true));
}

// POST /login/voltar. Calls the service's logout, then shows the sign-in form again. It answers
// through authAnswer because the Voltar form targets the card directly instead of swapping out of
// band.
web::Response backPost(shell::RequestContext& ctx) {
  ctx.core.services().get<AuthService>().logout(ctx.core);
  LoginValues v{.next = safeNext(ctx.req.formValue("next")).value_or("")};
  return authAnswer(ctx, AuthVariant::login, kMeta, loginContent(ctx, v));
}

// A non-empty next wins. Otherwise a session with a tenantId lands on "/", and a session without
// one, or no session, lands on "/empresas". Example: next "" with tenantId set gives "/".
std::string landingFor(const shell::RequestContext& ctx, const std::string& next) {
  if (!next.empty()) return next;
  const auto& s = ctx.core.session();
  return s && s->tenantId ? "/" : "/empresas";
}


}  // namespace nimbora::accounts::ui
