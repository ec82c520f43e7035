// "/registo": the account and its first company in three steps (personal data, company,
// credentials). The whole form travels with every step; the server checks the step being left
// and answers which step shows (the marker "registo-estado"), so typed values stay in place.
#include "client/accounts/ui/auth_context.hpp"
#include "client/accounts/ui/auth_layout.hpp"
#include "client/accounts/auth_service.hpp"
#include "client/shell/forms.hpp"
#include "client/accounts/password_rules.hpp"
#include "client/accounts/ui/pages.hpp"
#include "client/companies/identity_rules.hpp"
#include "client/core/app_error.hpp"
#include "client/core/text.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::accounts::ui {

using namespace web::html;

namespace {

// Metadata shared by every /registo answer.
const shell::PageMeta kMeta{.title = "Criar conta · Nimbora+", .robots = "noindex, nofollow", .canonicalPath = "/registo"};

// Step labels, indexed by step minus one. Steps run from 1 to 3, and registerPost clamps the
// posted step into that range.
constexpr const char* kStepNames[] = {"Dados pessoais", "Empresa", "Credenciais"};

// fields maps a field name to its message. form is the single message for the whole-form notice
// and is used for service errors.
struct Errors {
  std::map<std::string, std::string> fields;
  std::string form;
};

// Reads the fields of all three steps on each post, since the whole form travels every time. Any
// kind other than "individual", including a missing one, counts as "company".
SignUpForm readForm(const web::Request& req) {
  SignUpForm f;
  f.name = req.formValue("name");
  f.personalNif = req.formValue("personalNif");
  f.kind = req.formValue("kind") == "individual" ? "individual" : "company";
  f.company = req.formValue("company");
  f.nif = req.formValue("nif");
  f.address = req.formValue("address");
  f.phone = req.formValue("phone");
  f.companyEmail = req.formValue("companyEmail");
  f.email = req.formValue("email");
  f.referrer = req.formValue("referrer");
  f.password = req.formValue("password");
  f.confirm = req.formValue("confirm");
  return f;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx). Example: "Zé" is three
// bytes, one of them a continuation byte, so it counts 2 and passes the two-character name check.
size_t characters(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The checks of one step before moving on, with the screen's own wording.
std::map<std::string, std::string> checkStep(int step, const SignUpForm& f) {
  // An empty map means the step passes. Any step other than 1 or 2 is checked as the credentials
  // step.
  std::map<std::string, std::string> e;
  if (step == 1) {
    if (characters(core::jsTrim(f.name)) < 2) e["name"] = "Indique o seu nome completo.";
    if (!companies::validNif(f.personalNif)) e["personalNif"] = "NIF inválido. Use 9 dígitos, 2 letras e 3 dígitos.";
  } else if (step == 2) {
    // Only a company needs a name, a ten-digit NIF and an email. An individual may leave the
    // company email blank, but a non-blank one must still be valid. Both kinds need an address of
    // at least three characters.
    if (f.kind == "company") {
      if (characters(core::jsTrim(f.company)) < 2) e["company"] = "Indique o nome da empresa.";
      if (!companies::validCompanyNif(f.nif)) e["nif"] = "NIF inválido. Use os 10 dígitos.";
      if (!companies::validEmail(f.companyEmail)) e["companyEmail"] = "Indique o email da empresa (aparece nas faturas).";
    } else if (!core::isBlank(f.companyEmail) && !companies::validEmail(f.companyEmail)) {
      e["companyEmail"] = "Email da empresa inválido.";
    }
    if (characters(core::jsTrim(f.address)) < 3) e["address"] = "Indique o endereço.";
  } else {
    if (!companies::validEmail(f.email)) e["email"] = "Indique um email de acesso válido.";
    if (!passwordAcceptable(f.password)) e["password"] = "Mínimo de 8 caracteres, com letras e números.";
    // confirm is compared with the password exactly as posted, untrimmed.
    if (f.confirm != f.password) e["confirm"] = "As palavras-passe não coincidem.";
  }
  return e;
}

// Each step's field names, in the order stepAnswer sends their error slots. Any step other than 1
// or 2 maps to step 3's fields.
const std::vector<std::string>& stepFields(int step) {
  static const std::vector<std::string> s1 = {"name", "personalNif"};
  static const std::vector<std::string> s2 = {"company", "nif", "companyEmail", "address"};
  static const std::vector<std::string> s3 = {"email", "password", "confirm"};
  return step == 1 ? s1 : step == 2 ? s2 : s3;
}

// The step a service error belongs to, by what its message names.
int stepForMessage(const std::string& m) {
  // Matches substrings of the service message, in this order, and anything unmatched goes to step
  // 3. A message naming "nome completo" goes to step 1 even if it also names the company.
  if (m.find("NIF pessoal") != std::string::npos || m.find("nome completo") != std::string::npos) return 1;
  if (m.find("empresa") != std::string::npos || m.find("endere") != std::string::npos ||
      m.find("NIF da empresa") != std::string::npos)
    return 2;
  return 3;
}

// The marker holds the step twice: in data-passo and in the hidden passo input, which the next
// post reads back to know which step is being left. Earlier steps get the done class; the current
// step gets aria-current.
Node stateMarker(int step, bool oob) {
  Node steps = el("ol").cls("stepper");
  for (int i = 1; i <= 3; ++i) {
    Node item = li()(span(std::to_string(i)).cls("stepper__number"), span(kStepNames[i - 1]).cls("stepper__label"));
    item.cls("stepper__item");
    if (i == step) item.attr("aria-current", "step");
    if (i < step) item.cls("stepper__item--done");
    steps.add(std::move(item));
  }
  Node marker = div().id("registo-estado").attr("data-passo", step)(input("hidden", "passo").attr("value", step),
                                                                        std::move(steps));
  if (oob) marker.attr("hx-swap-oob", "true");
  return marker;
}

// Steps 1 and 2 submit acao=seguinte and step 3 submits acao=criar. Voltar appears from step 2 on
// with acao=anterior and formnovalidate.
Node actions(int step, bool oob) {
  Node bar = div().cls("signup__actions").id("registo-acoes");
  // The forward button comes first, so Enter moves on; CSS puts "Voltar" on the left.
  if (step < 3) {
    bar.add(button()(text("Continuar"), shell::icon("arrow-right", "icon--sm")).cls("btn btn--primary btn--lg")
                .attr("type", "submit").attr("name", "acao").attr("value", "seguinte"));
  } else {
    bar.add(button("Criar conta").cls("btn btn--primary btn--lg").attr("type", "submit").attr("name", "acao").attr("value", "criar"));
  }
  if (step > 1) {
    bar.add(button()(shell::icon("chevron-left", "icon--sm"), text("Voltar")).cls("btn btn--ghost btn--lg")
                .attr("type", "submit").attr("name", "acao").attr("value", "anterior").attr("formnovalidate", ""));
  }
  if (oob) bar.attr("hx-swap-oob", "true");
  return bar;
}

// One radio card for the billing kind. The card whose value equals the current kind is checked, so
// the choice survives a re-render.
Node kindChoice(const std::string& kind, const std::string& value, const std::string& title, const std::string& description) {
  Node radio = input("radio", "kind").attr("value", value);
  if (kind == value) radio.flag("checked");
  return label()(std::move(radio), span()(strong(title), span(description).cls("small muted"))).cls("choice-card");
}

// Wraps one step's fields in a section labelled by its numbered h2 with id passo-N. The form
// renders all three sections every time.
Node stepSection(int step, Node body) {
  return section().cls("signup__step signup__step--" + std::to_string(step)).attr("aria-labelledby", "passo-" + std::to_string(step))(
      h2()(span("Passo " + std::to_string(step)).cls("signup__step-number"), text(" "), span(kStepNames[step - 1]))
          .id("passo-" + std::to_string(step)).cls("signup__step-title"),
      std::move(body));
}

Node signupForm(const shell::RequestContext& ctx, const SignUpForm& f, int step, const Errors& e) {
  // The message for one field, or empty when it has none.
  auto err = [&](const char* name) {
    auto it = e.fields.find(name);
    return it == e.fields.end() ? std::string() : it->second;
  };
  Node step1 = fragment(
      shell::field("name", "Nome completo", shell::textInput("text", "name", f.name).attr("autocomplete", "name"),
                {.error = err("name"), .required = true}),
      shell::field("personalNif", "NIF pessoal",
                shell::textInput("text", "personalNif", f.personalNif).attr("autocomplete", "off").attr("placeholder", "000000000LA000"),
                {.hint = "9 dígitos, 2 letras e 3 dígitos, como no Bilhete de Identidade.", .error = err("personalNif"),
                 .required = true}));
  Node step2 = fragment(
      div().cls("choice-group").attr("role", "radiogroup").attr("aria-label", "Tipo de faturação")(
          kindChoice(f.kind, "individual", "Singular", "Empresário em nome individual. Fatura com o seu nome e NIF pessoal."),
          kindChoice(f.kind, "company", "Coletivo", "Sociedade ou empresa. Fatura com o nome e NIF da empresa.")),
      div().cls("signup__company-only")(
          shell::field("company", "Nome da empresa",
                    shell::textInput("text", "company", f.company).attr("autocomplete", "organization"),
                    {.error = err("company"), .required = true}),
          shell::field("nif", "NIF da empresa", shell::textInput("text", "nif", f.nif).attr("inputmode", "numeric"),
                    {.hint = "10 dígitos.", .error = err("nif"), .required = true})),
      shell::field("address", "Endereço", shell::textInput("text", "address", f.address).attr("autocomplete", "street-address"),
                {.hint = "Aparece nas faturas.", .error = err("address"), .required = true}),
      div().cls("form-grid")(
          shell::field("phone", "Telefone", shell::textInput("tel", "phone", f.phone).attr("autocomplete", "tel"), {}),
          shell::field("companyEmail", "Email da empresa",
                    shell::textInput("email", "companyEmail", f.companyEmail).attr("inputmode", "email"),
                    {.error = err("companyEmail")})));
  // Password inputs never receive f.password, so a full-page re-render leaves both password fields
  // empty.
  Node password = shell::passwordInput("password", "new-password");
  // Around the password input, a div posts only #password to /registo/forca 120 ms after a change
  // and replaces #registo-forca with the returned meter.
  Node step3 = fragment(
      shell::field("email", "Email de acesso",
                shell::textInput("email", "email", f.email).attr("autocomplete", "username").attr("inputmode", "email"),
                {.hint = "Entra com este email.", .error = err("email"), .required = true}),
      div().cls("field").id("campo-password")(
          label("Palavra-passe")(span(" *").cls("field__required").attr("aria-hidden", "true")).attr("for", "password"),
          div().attr("hx-post", "/registo/forca").attr("hx-trigger", "input from:#password changed delay:120ms")
              .attr("hx-include", "#password").attr("hx-target", "#registo-forca").attr("hx-swap", "outerHTML")(std::move(password)),
          strengthMeter({}, "registo-forca"), shell::errorSlot("password", err("password"))),
      shell::field("confirm", "Confirmar palavra-passe", shell::passwordInput("confirm", "new-password"),
                {.error = err("confirm"), .required = true}),
      shell::field("referrer", "Gestor comercial (opcional)", shell::textInput("text", "referrer", f.referrer), {}));

  // hx-swap none: htmx answers act only through out-of-band elements (marker, actions, notice and
  // error slots). The fields are never replaced and keep what was typed.
  return el("form").cls("auth-form signup").attr("method", "post").attr("action", "/registo").attr("hx-post", "/registo")
      .attr("hx-swap", "none").attr("novalidate", "")(
          shell::csrfField(ctx), stateMarker(step, false), shell::noticeSlot("registo-aviso", "danger", e.form, false),
          stepSection(1, std::move(step1)), stepSection(2, std::move(step2)), stepSection(3, std::move(step3)),
          actions(step, false));
}

Node signupContent(const shell::RequestContext& ctx, const SignUpForm& f, int step, const Errors& e) {
  return fragment(header().cls("auth__header")(h1("Criar conta"),
                                               p("Crie a sua conta e a da sua empresa. Demora poucos minutos.").cls("muted")),
                  signupForm(ctx, f, step, e),
                  p()(text("Já tem conta? "), a("/login").text("Entrar")).cls("auth__switch"));
}

}  // namespace

// A signed-in visitor goes to the landing with no next. Anyone else gets the empty form on step 1.
web::Response registerPage(shell::RequestContext& ctx) {
  if (ctx.core.session()) return shell::redirect(ctx, landingFor(ctx, ""));
  SignUpForm f;
  return authPage(ctx, AuthVariant::signup, kMeta, signupContent(ctx, f, 1, {}));
}

namespace {

// The answer for a step: errors of the fields of `shownStep`… and the marker of the step shown.
web::Response stepAnswer(shell::RequestContext& ctx, const SignUpForm& f, int step, const Errors& e) {
  // Without htmx, the full page is rebuilt at the chosen step. With htmx, the error slot of every
  // field across all three steps is sent, empty where there is no message, so messages from
  // another step are cleared.
  if (!ctx.req.isHtmx()) return authPage(ctx, AuthVariant::signup, kMeta, signupContent(ctx, f, step, e));
  Node out = fragment(stateMarker(step, true), actions(step, true), shell::noticeSlot("registo-aviso", "danger", e.form, true));
  for (int s = 1; s <= 3; ++s) {
    for (const auto& name : stepFields(s)) {
      auto it = e.fields.find(name);
      out.add(shell::errorSlot(name, it == e.fields.end() ? std::string() : it->second, {}, true));
    }
  }
  return shell::oobAnswer(std::move(out));
}

}  // namespace

web::Response registerPost(shell::RequestContext& ctx) {
  const SignUpForm f = readForm(ctx.req);
  // atoi gives 0 for a missing or non-numeric passo, and the clamp turns that into step 1. A value
  // of 7 becomes step 1 too.
  int step = std::atoi(ctx.req.formValue("passo").c_str());
  if (step < 1 || step > 3) step = 1;
  const std::string action = ctx.req.formValue("acao");
  // Going back skips validation and clears every error. std::max keeps step 1 at 1.
  if (action == "anterior") return stepAnswer(ctx, f, std::max(1, step - 1), {});
  Errors e;
  e.fields = checkStep(step, f);
  // Errors keep the visitor on the step being left.
  if (!e.fields.empty()) return stepAnswer(ctx, f, step, e);
  // A valid step that is not the final create moves forward one step, capped at 3. Example:
  // passo=2 with valid data and acao=seguinte answers step 3.
  if (action != "criar" || step < 3) return stepAnswer(ctx, f, std::min(3, step + 1), {});
  // Every step again: a form posted straight to the last step skips nothing.
  for (int s = 1; s <= 2; ++s) {
    // Step 3 was already checked above, so only steps 1 and 2 run here. The first failing step is
    // shown with its errors.
    e.fields = checkStep(s, f);
    if (!e.fields.empty()) return stepAnswer(ctx, f, s, e);
  }
  try {
    auto result = ctx.core.services().get<AuthService>().registerAccount(ctx.core, f);
    // A returned user signs in at once and goes to the company chooser. Without one, the card
    // becomes the check-your-email notice.
    if (result.user) {
      signIn(ctx, *result.user);
      return shell::redirect(ctx, "/empresas");
    }
    Node done = fragment(
        header().cls("auth__header")(span()(shell::icon("mail", "icon--lg")).cls("auth__icon"), h1("Verifique o seu email")),
        p("Enviámos um link de confirmação para " + core::jsTrim(f.email) +
          ". Abra-o para ativar a conta; a empresa é criada no primeiro acesso depois da confirmação."),
        a("/login").cls("btn btn--primary btn--block").text("Ir para o início de sessão"));
    if (!ctx.req.isHtmx()) return authPage(ctx, AuthVariant::signup, kMeta, std::move(done));
    // Replaces the whole card out of band, because the form itself swaps nothing.
    return shell::oobAnswer(div().id(kAuthContentId).attr("hx-swap-oob", "true")(std::move(done)));
  } catch (const core::AppError& err) {
    // The service message goes to the form notice, without field errors, on the step its wording
    // points to.
    Errors failed;
    failed.form = err.message();
    return stepAnswer(ctx, f, stepForMessage(err.message()), failed);
  }
}

// Returns the bare meter HTML. The caller's hx-swap outerHTML on #registo-forca puts it in place
// of the old meter.
web::Response strengthPost(shell::RequestContext& ctx) {
  return web::Response::html(strengthMeter(ctx.req.formValue("password"), "registo-forca").str());
}


}  // namespace nimbora::accounts::ui
