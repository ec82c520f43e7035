// The customer form: fields in the order of the screens, the form's own checks with their
// messages, and the live parts (tax-number filter, country labels, duplicate lookup) that
// masterdata.js and htmx drive.
#include <charconv>
#include <cmath>

#include "client/core/format.hpp"
#include "client/core/text.hpp"
#include "client/customers/customers_service.hpp"
#include "client/customers/ui/customers_ui.hpp"
#include "client/shell/icons.hpp"

namespace nimbora::customers::ui {

using namespace web::html;

namespace {

// Both NIF hints are also written as data attributes on the hint paragraph in customerForm, so the
// page carries the Angolan and the foreign text whichever country is selected when it renders.
constexpr const char* kNifHintAo = "Em branco: o cliente aparece como Consumidor Final.";
constexpr const char* kNifHintOther = "Número fiscal do país do cliente (por exemplo PT123456789).";
// Labels for what "Automático" means for withholding. The span that shows one of them also carries
// both as data-yes and data-no.
constexpr const char* kWithholdsYes = "este cliente retém (empresa angolana)";
constexpr const char* kWithholdsNo = "este cliente não retém";

using core::parseNumber;

// Whole values under 1e15 print as integers through long long, so 1500.0 gives "1500" rather than
// the "1500.000000" of std::to_string. Every other value, such as 12.5, takes the shortest
// round-trip form from std::to_chars, which 32 characters always holds. The 1e15 bound keeps the
// cast inside long long's range. NaN fails the floor test and infinity fails the bound, so both go
// through to_chars.
std::string numberText(double v) {
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  char buf[32];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, ptr);
}

// The prefix keeps the quick dialog's element ids ("cq-") apart from the side panel's ("cf-"). For
// example, of("nif") gives "cq-nif" or "cf-nif".
struct Ids {
  std::string prefix;
  std::string of(const char* field) const { return prefix + field; }
};

// The paragraph is always emitted, even with no error, so the id that aria-describedby points to
// always exists and a live message can be put into it later. Only the NIF's paragraph gets the
// data-nif-error marker, and text is added only when errors has an entry for the field.
Node fieldError(const FormState& s, const std::string& field, const Ids& ids) {
  auto it = s.errors.find(field);
  Node e = p().cls("error").id(ids.of(field.c_str()) + "-erro").attr("aria-live", "polite");
  if (field == "nif") e.attr("data-nif-error", "");
  if (it != s.errors.end()) e.add(it->second);
  return e;
}

// Ties the label, the control and its error paragraph together by id. The order is label, control,
// optional hint, then error. aria-invalid and the field--error class are set only when errors
// contains this field's name.
Node field(const FormState& s, const Ids& ids, const std::string& name, const std::string& labelText, Node control,
           Node hint = {}) {
  const bool bad = s.errors.count(name) > 0;
  control.attr("id", ids.of(name.c_str())).attr("aria-describedby", ids.of(name.c_str()) + "-erro");
  if (bad) control.attr("aria-invalid", "true");
  Node f = div().cls("field")(label(labelText).attr("for", ids.of(name.c_str())), std::move(control), std::move(hint),
                              fieldError(s, name, ids));
  f.clsIf(bad, "field--error");
  return f;
}

Node textInput(const std::string& name, const std::string& value, const char* type = "text") {
  return std::move(input(type, name).attr("value", value));
}

// Only the option whose value equals current exactly is flagged selected. If none matches, for
// example when current is empty, no option is flagged and the browser shows the first one.
Node choices(const std::string& name, const std::string& current,
             std::initializer_list<std::pair<const char*, const char*>> options) {
  Node s = select().attr("name", name);
  for (const auto& [value, labelText] : options) s.add(option(labelText).attr("value", value).flag("selected", current == value));
  return s;
}

}  // namespace

// Anything at or below 0.005 (zero, rounding residue or a credit) shows as a dash. For example,
// 0.004 gives "—" and 12.5 gives the formatted amount. The list uses the same threshold for its
// debt styling.
std::string balanceText(double balance) { return balance > 0.005 ? core::formatMoney(balance) : "—"; }

// 0 days reads as immediate payment. Any other count is spelled out, so 30 gives "30 dias".
std::string paymentTermsText(int days) { return days == 0 ? "Pronto pagamento" : std::to_string(days) + " dias"; }

// An absent NIF and an empty NIF both show the consumer name.
std::string nifText(const std::optional<std::string>& nif) {
  return nif && !nif->empty() ? *nif : std::string(kConsumerName);
}

// Turns a stored customer into the form's strings. A missing NIF or note becomes "". A missing
// withholding percentage becomes "0", which matches the first choice. The three-state withholds
// maps nullopt, true and false to "auto", "sim" and "nao", the same codes checkForm reads back.
FormValues valuesOf(const Customer& c) {
  FormValues v;
  v.name = c.name;
  v.country = normalizeCountry(c.country);
  v.nif = c.nif.value_or("");
  v.phone = c.phone;
  v.email = c.email;
  v.city = c.city;
  v.address = c.address;
  v.paymentTermsDays = std::to_string(c.paymentTermsDays);
  v.creditLimit = numberText(c.creditLimit);
  v.vatWithholdingPct = numberText(c.vatWithholdingPct.value_or(0));
  v.withholds = !c.withholds ? "auto" : *c.withholds ? "sim" : "nao";
  v.notes = c.notes.value_or("");
  return v;
}

// Presets only the city: the company's city, trimmed, or "Luanda" when there is no tenant or its
// city is blank.
FormValues newValues(shell::RequestContext& ctx) {
  FormValues v;
  std::string city;
  if (const auto* t = ctx.tenant()) city = core::jsTrim(t->identity.city);
  v.city = city.empty() ? "Luanda" : city;
  return v;
}

// Country falls back to "AO" only when the field is absent, not when it is posted empty. The four
// optional fields keep FormValues' own values when they are not posted.
FormValues valuesFromRequest(const web::Request& req) {
  FormValues v;
  v.name = req.formValue("name");
  v.country = req.hasForm("country") ? req.formValue("country") : "AO";
  v.nif = req.formValue("nif");
  v.phone = req.formValue("phone");
  v.email = req.formValue("email");
  v.city = req.formValue("city");
  v.address = req.formValue("address");
  if (req.hasForm("paymentTermsDays")) v.paymentTermsDays = req.formValue("paymentTermsDays");
  if (req.hasForm("creditLimit")) v.creditLimit = req.formValue("creditLimit");
  if (req.hasForm("vatWithholdingPct")) v.vatWithholdingPct = req.formValue("vatWithholdingPct");
  if (req.hasForm("withholds")) v.withholds = req.formValue("withholds");
  v.notes = req.formValue("notes");
  return v;
}

// Runs every check before deciding, so all bad fields are reported at once, keyed by field name.
// It returns a customer only if the map ends up empty, so any entry already in the map when it is
// called also yields nullopt.
std::optional<Customer> checkForm(const FormValues& v, std::map<std::string, std::string>& errors) {
  Customer c;
  c.name = core::jsTrim(v.name);
  c.country = normalizeCountry(v.country);
  // The NIF is normalized for the chosen country before the emptiness test. An empty result leaves
  // nif unset, which makes the customer a consumer.
  const std::string nif = normalizeNif(v.nif, c.country);
  if (!nif.empty()) c.nif = nif;
  c.phone = core::jsTrim(v.phone);
  c.email = core::jsTrim(v.email);
  c.city = core::jsTrim(v.city);
  c.address = core::jsTrim(v.address);
  // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx). "Zé" is three bytes but
  // counts as 2 and passes, while a single letter fails.
  std::size_t chars = 0;
  for (char ch : c.name)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++chars;
  if (chars < 2) errors["name"] = "Indique o nome do cliente.";
  // A NIF is checked only when one was given. Angola uses the Angolan format, and every other
  // country uses the broader foreign rule.
  if (c.nif) {
    if (c.country == "AO" && !isValidAngolanNif(*c.nif))
      errors["nif"] = "NIF inválido. Use 10 dígitos ou o formato 000000000AA000.";
    if (c.country != "AO" && !isValidForeignTaxId(*c.nif))
      errors["nif"] = "Identificação fiscal inválida: letras, números, «.», «/» ou «-» (até 50).";
  }
  if (!c.email.empty() && !isValidEmail(c.email)) errors["email"] = "Email inválido.";
  if (c.city.empty()) errors["city"] = "Indique a cidade.";
  // The term must be a whole number from 0 to 365. "30.5", "-1", "400" and text all fail. Only a
  // valid value is stored.
  const auto terms = parseNumber(v.paymentTermsDays);
  if (!terms || *terms != std::floor(*terms) || *terms < 0 || *terms > 365)
    errors["paymentTermsDays"] = "Indique um número inteiro de dias, de 0 a 365.";
  else
    c.paymentTermsDays = static_cast<int>(*terms);
  // An empty credit limit counts as 0. Only negative or unparsable values are rejected.
  const auto limit = parseNumber(v.creditLimit.empty() ? "0" : v.creditLimit);
  if (!limit || *limit < 0)
    errors["creditLimit"] = "Indique um valor igual ou superior a 0.";
  else
    c.creditLimit = *limit;
  // Only "50" and "100" set a percentage. "0" or anything else leaves it unset, meaning no
  // withholding. In the same way, anything but "sim" or "nao" leaves withholds unset, which is the
  // automatic case.
  if (v.vatWithholdingPct == "50") c.vatWithholdingPct = 50;
  else if (v.vatWithholdingPct == "100") c.vatWithholdingPct = 100;
  if (v.withholds == "sim") c.withholds = true;
  else if (v.withholds == "nao") c.withholds = false;
  const std::string notes = core::jsTrim(v.notes);
  if (!notes.empty()) c.notes = notes;
  if (!errors.empty()) return std::nullopt;
  return c;
}

// The mode picks the id prefix and the post target: quick, create, or the edit URL of
// s.customerId. The form posts both natively and through hx-post, and the answer replaces the
// whole form (outerHTML), so a re-rendered form with errors takes its place. novalidate turns off
// the browser's own checks so the server's messages are the ones shown.
Node customerForm(shell::RequestContext& ctx, const FormState& s) {
  const FormValues& v = s.values;
  const bool quick = s.mode == FormMode::quick;
  const Ids ids{quick ? "cq-" : "cf-"};
  // Decides both the NIF label and which hint is shown when the form first renders.
  const bool angola = normalizeCountry(v.country) == "AO";
  std::string action = quick ? "/clientes/novo-rapido"
                       : s.mode == FormMode::create ? "/clientes/novo"
                                                    : "/clientes/" + s.customerId + "/editar";

  Node f = form().cls("customer-form").attr("method", "post").attr("action", action).attr("hx-post", action);
  f.attr("hx-target", "this").attr("hx-swap", "outerHTML").attr("novalidate", "").attr("data-customer-form", "");
  f.add(input("hidden", "_csrf").attr("value", ctx.csrfToken));
  // Only edit forms carry the id. Because the NIF lookup includes the whole form, this id reaches
  // duplicateNotice, so the customer being edited is not reported as its own duplicate.
  if (!s.customerId.empty()) f.add(input("hidden", "id").attr("value", s.customerId));

  Node body = div().cls(quick ? "dialog__body customer-form__body" : "sheet__body customer-form__body");
  // saveError holds a failure from the service after the form's own checks passed, shown as an
  // alert at the top of the body.
  if (!s.saveError.empty()) {
    body.add(div().cls("notice notice--danger").attr("role", "alert")(shell::icon("circle-alert", "icon--sm"), span(s.saveError)));
  }

  Node name = textInput("name", v.name);
  name.attr("autocomplete", "off").attr("required", "");
  body.add(field(s, ids, "name", "Nome ou denominação social *", std::move(name)));

  // Each country option is selected by comparing with the normalized code, so a stored code in
  // another spelling still selects its country.
  Node country = select().attr("name", "country").attr("data-country", "");
  const std::string code = normalizeCountry(v.country);
  for (const auto& c : countries())
    country.add(option(std::string(c.name)).attr("value", std::string(c.code)).flag("selected", c.code == code));

  Node nif = textInput("nif", v.nif);
  nif.attr("data-nif", "").attr("autocomplete", "off").attr("spellcheck", "false");
  // Asks for the duplicate notice 350 ms after typing pauses, or on change. It sends the whole
  // form, so country and id go along with the NIF. hx-sync "this:replace" drops an older lookup
  // that is still running when a new one starts.
  nif.attr("hx-get", "/clientes/nif-duplicado").attr("hx-trigger", "input changed delay:350ms, change")
      .attr("hx-target", "#" + ids.of("nif-duplicado")).attr("hx-swap", "innerHTML").attr("hx-select", "unset")
      .attr("hx-include", "closest form").attr("hx-sync", "this:replace");
  // Its own target and swap: the form's outerHTML would replace the notice's box with the
  // (often empty) answer, and the next lookup would find no box to fill.
  Node nifHint = p(angola ? kNifHintAo : kNifHintOther).cls("hint").attr("data-nif-hint", "")
                     .attr("data-hint-ao", kNifHintAo).attr("data-hint-other", kNifHintOther);
  Node nifField = field(s, ids, "nif", angola ? "NIF" : "Identificação fiscal", std::move(nif), std::move(nifHint));
  // The box that the duplicate lookup fills. It sits after the field's error paragraph and
  // announces politely.
  nifField.add(div().id(ids.of("nif-duplicado")).attr("aria-live", "polite"));

  body.add(div().cls("form-grid")(field(s, ids, "country", "País", std::move(country)), std::move(nifField)));
  body.add(div().cls("form-grid")(
      field(s, ids, "phone", "Telefone", textInput("phone", v.phone, "tel").attr("autocomplete", "off")),
      field(s, ids, "email", "Email", textInput("email", v.email, "email").attr("autocomplete", "off"))));
  body.add(div().cls("form-grid")(
      field(s, ids, "city", "Cidade *", textInput("city", v.city).attr("required", "")),
      field(s, ids, "address", "Morada", textInput("address", v.address))));

  // The hidden inputs are appended to the form itself, outside the visible body.
  if (quick) {
    // Hidden in quick mode, still submitted with their initial values.
    for (auto [n, val] : {std::pair<const char*, const std::string*>{"paymentTermsDays", &v.paymentTermsDays},
                          {"creditLimit", &v.creditLimit}, {"vatWithholdingPct", &v.vatWithholdingPct},
                          {"withholds", &v.withholds}, {"notes", &v.notes}})
      f.add(input("hidden", n).attr("value", *val));
  } else {
    body.add(div().cls("form-grid")(
        field(s, ids, "paymentTermsDays", "Prazo de pagamento (dias)",
              textInput("paymentTermsDays", v.paymentTermsDays, "number").attr("min", "0").attr("max", "365").attr("step", "1")),
        field(s, ids, "creditLimit", "Limite de crédito (Kz)",
              textInput("creditLimit", v.creditLimit, "number").attr("min", "0").attr("step", "0.01"))));
    body.add(field(s, ids, "vatWithholdingPct", "Cativação de IVA",
                   choices("vatWithholdingPct", v.vatWithholdingPct,
                           {{"0", "Não cativa IVA"}, {"50", "Cativa 50% do IVA"}, {"100", "Cativa 100% do IVA"}}),
                   p("Para clientes obrigados a cativar o IVA (Estado, bancos, seguradoras, operadoras, ...). As "
                     "faturas a este cliente mostram o IVA cativo e o total a receber.").cls("hint")));
    // Works out the automatic withholding for the current country and normalized NIF with no
    // explicit choice (nullopt), so the hint states what "Automático" would mean for these values.
    // An empty NIF is passed as nullopt.
    const std::optional<std::string> nifNow = v.nif.empty() ? std::nullopt : std::optional<std::string>(normalizeNif(v.nif, code));
    const bool autoWithholds = withholdsAtSource(std::nullopt, code, nifNow);
    body.add(field(s, ids, "withholds", "Retém na fonte (serviços)",
                   choices("withholds", v.withholds, {{"auto", "Automático"}, {"sim", "Sim, retém"}, {"nao", "Não retém"}}),
                   p()(text("Imposto Industrial ou IRT de 6,5% sobre o valor dos serviços. Automático: "),
                       span(autoWithholds ? kWithholdsYes : kWithholdsNo).attr("data-withholds-auto", "")
                           .attr("data-yes", kWithholdsYes).attr("data-no", kWithholdsNo),
                       text("."))
                       .cls("hint")));
    body.add(field(s, ids, "notes", "Notas internas", textarea(v.notes).attr("name", "notes").attr("rows", "3")));
  }
  f.add(std::move(body));

  // type="button" keeps Cancel from submitting. It only closes the dialog through
  // data-dialog-close.
  Node cancel = button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", "");
  Node save = button("Guardar cliente").cls("btn btn--primary").attr("type", "submit");
  save.attr("data-loading-text", "A guardar…");
  // The footer class follows the container, so it is dialog__footer in quick mode and
  // sheet__footer otherwise.
  f.add(div().cls(quick ? "dialog__footer" : "sheet__footer")(std::move(cancel), std::move(save)));
  return f;
}

}  // namespace nimbora::customers::ui
