// The sections that edit the company copy: "Empresa", "Logotipo" and "Banco". Their forms post
// every change to the draft (…/rascunho); the answer refreshes, out of band, the save bars, the
// field messages (once a save failed), the navigation dot, the badge and the preview.
#include <array>
#include <functional>
#include <mutex>

#include "client/shell/forms.hpp"
#include "client/companies/tenant_service.hpp"
#include "client/core/app_error.hpp"
#include "client/core/json_fields.hpp"
#include "client/core/settings.hpp"
#include "client/documents/engine.hpp"
#include "client/settings/ui/edit_copy.hpp"
#include "client/settings/ui/frame.hpp"
#include "client/settings/ui/sections.hpp"
#include "client/shell/icons.hpp"

namespace nimbora::settings::ui {

using namespace web::html;
using nlohmann::json;

namespace {

// All three sections share one form id, since only one of them is on screen at a time. The save
// bar ids #barra-copia-form and #estado-copia-form derive from it.
constexpr const char* kFormId = "copia-form";

// Fixed choices for the bank picker. bankContent still offers a stored name that is not in this
// list, and puts it first.
const char* const kBanks[] = {"Banco BAI",     "Banco BFA",  "Banco BIC",  "Banco Atlântico",    "Standard Bank Angola",
                              "Banco Sol",     "Banco BCI",  "Banco BNI",  "Banco Keve",         "Banco Yetu",
                              "Banco Caixa Angola", "Access Bank Angola"};

const std::vector<std::string>& fieldsOf(const std::string& section) {
  static const std::vector<std::string> empresa = {"legalName", "nif", "tradeName", "taxCode", "address",
                                                   "city",      "province", "phone", "email", "website"};
  static const std::vector<std::string> logotipo = {"logoUrl"};
  static const std::vector<std::string> banco = {"bankName", "accountNumber", "iban", "swift"};
  // Any name other than "empresa" or "logotipo" gets the bank fields.
  return section == "empresa" ? empresa : section == "logotipo" ? logotipo : banco;
}

using Messages = std::map<std::string, std::string>;

// The messages under the fields: all of them once a save failed; before that, those of the fields
// the user changed, so that a section whose "Guardar" its own check disables says why.
Messages shownMessages(const Draft& d, const companies::Company& tenant) {
  Messages errors = validateCopy(d.copy);
  if (d.showErrors) return errors;
  const json stored = copyFromRecord(tenant);
  // A message is kept only when its field differs from the stored record; a missing key reads as
  // null on both sides. For example, an invalid NIF already stored shows nothing until the user
  // edits that field.
  std::erase_if(errors, [&](const auto& e) { return d.copy.value(e.first, json()) == stored.value(e.first, json()); });
  return errors;
}

std::string errorFor(const Messages& shown, const char* name) {
  auto it = shown.find(name);
  return it == shown.end() ? std::string() : it->second;
}

// The section's own check: the first message among its fields, or empty when they all pass.
std::string ownError(const std::string& section, const json& copy) {
  // Fields are checked in fieldsOf order, not map order. For "empresa", a bad legalName is
  // reported before a bad email.
  const Messages errors = validateCopy(copy);
  for (const auto& name : fieldsOf(section)) {
    if (auto it = errors.find(name); it != errors.end()) return it->second;
  }
  return {};
}

SaveBarState barState(const std::string& section, const Draft& d, bool readOnly) {
  // valid looks only at this section's fields. The Banco bar can be enabled while Empresa fields
  // fail, and "guardar" then refuses the whole copy with the generic message.
  return {.dirty = d.dirty, .valid = ownError(section, d.copy).empty(), .readOnly = readOnly};
}

// What the tax code field's note and the cash-VAT switch depend on.
std::string taxKind(std::string_view code) {
  // "OUT" gives "out", and any code starting with 'M' (M00, M04) gives "m". Every other code,
  // including an empty one, gives "iva".
  if (code == "OUT") return "out";
  if (!code.empty() && code.front() == 'M') return "m";
  return "iva";
}

std::string taxLabel(const documents::TaxChoice& c) {
  if (c.code == "IVA14") return "Regime Geral · IVA 14% (taxa normal; cada produto pode ter outra taxa)";
  if (c.code == "IVA7") return "Regime Geral · IVA 7% como taxa por defeito";
  if (c.code == "IVA5") return "Regime Geral · IVA 5% como taxa por defeito";
  if (c.code == "OUT") return "Regime especial de IVA (OUT) · taxas dos produtos, comunicado com o código OUT";
  if (c.code == "M00") return "Regime Simplificado (M00) · faturas sem IVA";
  if (c.code == "M04") return "Regime de Exclusão (M04) · faturas sem IVA";
  // Codes not listed above are labelled as full exemptions. The mention comes from
  // findExemptionCode when it knows the code, otherwise the choice's own label is used.
  const auto* e = documents::findExemptionCode(c.code);
  return "Isenção total · " + std::string(c.code) + " " + std::string(e ? e->mention : c.label);
}

std::string taxHint(const std::string& code) {
  const std::string kind = taxKind(code);
  if (kind == "out") {
    return "Cada produto usa a sua taxa de IVA; na comunicação à AGT e no SAF-T o imposto segue com o código OUT (regimes especiais).";
  }
  if (kind == "m") {
    return "Todas as linhas das faturas saem a 0% com a menção do código " + code + ", seja qual for a taxa dos produtos.";
  }
  return "Cada produto usa a sua taxa de IVA (14%, 7%, 5% ou isento com motivo M). A taxa indicada é a usada por defeito nas linhas novas.";
}

Node taxExtra(const json& copy, bool readOnly, bool oob) {
  const std::string code = core::jsonText(copy, "taxCode");
  // The hidden "ivaTipo" records which kind of note and switch the page shows. draftRefresh
  // re-sends this box only when the posted kind differs from the copy's.
  Node box = div().cls("tax-extra").id("empresa-iva-extra")(input("hidden", "ivaTipo").attr("value", taxKind(code)),
                                                            div(taxHint(code)).cls("hint").id("dica-taxCode"));
  // The cash-VAT switch is left out for the M regimes, whose invoices go out without VAT.
  if (taxKind(code) != "m") {
    Node sw = input("checkbox", "cashVat").cls("switch").id("cashVat").attr("role", "switch");
    if (core::jsonFlag(copy, "cashVat")) sw.flag("checked");
    if (readOnly) sw.flag("disabled");
    box.add(label().cls("switch-row").attr("for", "cashVat")(
        std::move(sw), span()(strong("Regime de IVA de Caixa"),
                              span("O IVA das faturas a prazo só é exigível quando recebe o pagamento. Os pagamentos passam a ser "
                                   "recibos RC, e o apuramento conta o IVA no mês do recibo.")
                                  .cls("small muted"))));
  }
  if (oob) box.attr("hx-swap-oob", "true");
  return box;
}

Node copyForm(const std::string& section, bool readOnly, Node fields) {
  // The hidden "secao" tells copyPost which section's fields this post carries. Read-only forms
  // only get data-readonly and no hx attributes. Editable forms post the draft 300 ms after typing
  // and on change.
  Node form = el("form").cls("settings-form").id(kFormId).attr("novalidate", "")(input("hidden", "secao").attr("value", section),
                                                                                  std::move(fields));
  if (readOnly) {
    form.attr("data-readonly", "");
  } else {
    form.attr("hx-post", "/definicoes/" + section + "/rascunho").attr("hx-trigger", "input delay:300ms, change")
        .attr("hx-swap", "none").attr("hx-sync", "this:replace").attr("hx-disinherit", "hx-sync").attr("hx-include", std::string("#barra-") + kFormId).attr("hx-indicator", std::string("#estado-") + kFormId);
  }
  return form;
}

Node textField(const char* name, const std::string& labelText, const json& copy, const Messages& shown, bool readOnly, bool required, const char* type = "text", std::string hint = {}) {
  Node in = shell::textInput(type, name, core::jsonText(copy, name));
  if (readOnly) in.flag("readonly");
  return shell::field(name, labelText, std::move(in), {.hint = std::move(hint), .error = errorFor(shown, name), .required = required});
}

// ---- Empresa ----

Node companyContent(SectionView& v, const Draft& d) {
  const Messages shown = shownMessages(d, v.tenant);
  const bool ro = v.readOnly;
  // The NIF is also locked for editors when the settings are remote; the hint below tells them to
  // contact support.
  const bool nifLocked = ro || v.ctx.settings().remote();
  Node nif = shell::textInput("text", "nif", core::jsonText(d.copy, "nif"));
  if (nifLocked) nif.flag("readonly");
  Node tax = select().attr("name", "taxCode").id("taxCode");
  if (ro) tax.flag("disabled");
  // The option matching the copy's taxCode is marked selected. If none matches, the browser shows
  // the first option.
  for (const auto& c : documents::taxChoices) {
    Node o = option(taxLabel(c)).attr("value", std::string(c.code));
    if (c.code == core::jsonText(d.copy, "taxCode")) o.flag("selected");
    tax.add(std::move(o));
  }
  Node taxField = div().cls("field field--wide").id("campo-taxCode")(
      label("Regime de IVA")(span(" *").cls("field__required")).attr("for", "taxCode"), std::move(tax),
      taxExtra(d.copy, ro, false), shell::errorSlot("taxCode", errorFor(shown, "taxCode")));
  Node fields = div().cls("form-grid")(
      textField("legalName", "Nome da empresa", d.copy, shown, ro, true),
      shell::field("nif", "NIF", std::move(nif),
                {.hint = v.ctx.settings().remote()
                             ? "O NIF identifica a empresa na AGT e não se altera aqui. Para o corrigir, contacte o suporte."
                             : "",
                 .error = errorFor(shown, "nif"),
                 .required = true}),
      textField("tradeName", "Nome comercial", d.copy, shown, ro, true), std::move(taxField),
      textField("address", "Morada", d.copy, shown, ro, true), textField("city", "Cidade", d.copy, shown, ro, true),
      textField("province", "Província", d.copy, shown, ro, true), textField("phone", "Telefone", d.copy, shown, ro, false, "tel"),
      textField("email", "Email", d.copy, shown, ro, true, "email"),
      textField("website", "Website", d.copy, shown, ro, false, "url"));
  return sectionPanel("Informação da empresa", "Dados que identificam a sua empresa nas faturas.", copyForm("empresa", ro, std::move(fields)),
                      saveBar("empresa", kFormId, barState("empresa", d, ro)));
}

// ---- Logotipo ----

Node logoPreview(const json& copy, bool readOnly, bool oob) {
  const std::string url = core::jsonText(copy, "logoUrl");
  Node box = div().cls("logo-preview").id("logo-previa");
  box.add(div("Pré-visualização").cls("logo-preview__title"));
  // An empty URL shows the initials note. Otherwise the page gets the image plus a hidden error
  // paragraph, both marked with data attributes.
  if (url.empty()) {
    box.add(p("Sem logotipo. Nas faturas aparecem as iniciais da empresa.").cls("muted small"));
  } else {
    box.add(div().cls("logo-preview__frame")(img(url, "Logotipo").attr("data-logo-image", "")));
    box.add(p("Não foi possível carregar a imagem deste endereço.").cls("error").attr("data-logo-error", "").attr("hidden", ""));
    if (!readOnly) {
      // The remove button posts "remover", which clears only logoUrl in the draft. It is offered
      // only to editors.
      box.add(button()(shell::icon("trash-2", "icon--sm"), text("Remover logotipo")).cls("btn btn--sm btn--ghost").attr("type", "button")
                  .attr("hx-post", "/definicoes/logotipo/remover").attr("hx-swap", "none"));
    }
  }
  if (oob) box.attr("hx-swap-oob", "true");
  return box;
}

Node logoUrlField(const json& copy, const std::string& error, bool readOnly, bool oob) {
  const std::string url = core::jsonText(copy, "logoUrl");
  Node f;
  // An uploaded image (a data URL) is not shown as text; a read-only box says "Imagem carregada".
  // The value travels in a hidden logoUrl input, so every draft post keeps it.
  if (isDataUrl(url)) {
    f = div().cls("field").id("campo-logoUrl")(label("URL do logotipo").attr("for", "logoUrl-texto"),
                                                input("text", "").id("logoUrl-texto").attr("value", "Imagem carregada").flag("readonly"),
                                                input("hidden", "logoUrl").attr("value", url),
                                                div("Alternativa ao carregamento: endereço público de uma imagem.").cls("hint"),
                                                shell::errorSlot("logoUrl", error));
  } else {
    Node in = shell::textInput("url", "logoUrl", url).attr("placeholder", "https://");
    if (readOnly) in.flag("readonly");
    f = shell::field("logoUrl", "URL do logotipo", std::move(in),
                  {.hint = "Alternativa ao carregamento: endereço público de uma imagem.", .error = error});
  }
  if (oob) f.attr("hx-swap-oob", "true");
  return f;
}

Node logoContent(SectionView& v, const Draft& d) {
  const Messages shown = shownMessages(d, v.tenant);
  const bool ro = v.readOnly;
  // Read-only views get an empty Node instead of the drop zone.
  Node drop;
  if (!ro) {
    // Named by its own text, which starts with "Carregar logotipo": what is seen is what is said.
    drop = div().cls("dropzone").attr("data-logo-drop", "").attr("role", "button").attr("tabindex", "0")(
                   shell::icon("upload", "icon--lg"), strong("Carregar logotipo"),
                   span()(text("Arraste e solte o logotipo aqui ou "), span("clique para procurar").cls("dropzone__link")),
                   span("PNG, JPEG ou WebP até 5 MB. Imagens com fundo transparente são ideais.").cls("small muted"),
                   span("A processar a imagem…").cls("small dropzone__busy").attr("hidden", "").attr("data-logo-busy", ""),
                   input("file", "").attr("accept", "image/png,image/jpeg,image/webp").attr("hidden", "").attr("data-logo-file", ""));
  }
  Node fields = fragment(std::move(drop), logoUrlField(d.copy, errorFor(shown, "logoUrl"), ro, false), logoPreview(d.copy, ro, false),
                         p()(strong("Dica:"), text(" use uma imagem PNG com fundo transparente, com cerca de 300 px de largura."))
                             .cls("small muted"));
  return sectionPanel("Logotipo da empresa", "O logotipo aparece no canto superior das suas faturas.",
                      copyForm("logotipo", ro, std::move(fields)), saveBar("logotipo", kFormId, barState("logotipo", d, ro)));
}

// ---- Banco ----

Node bankNotice(const json& copy, bool oob) {
  // The notice shows while bank, account or IBAN is empty; SWIFT is not required. When all three
  // are filled, noticeSlot gets empty text.
  const bool incomplete = core::jsonText(copy, "bankName").empty() || core::jsonText(copy, "accountNumber").empty() || core::jsonText(copy, "iban").empty();
  return shell::noticeSlot("banco-aviso", "info",
                        incomplete ? "Preencha todos os campos (banco, conta e IBAN) para que os dados bancários apareçam "
                                     "automaticamente no rodapé das faturas."
                                   : "",
                        oob);
}

Node bankContent(SectionView& v, const Draft& d) {
  const Messages shown = shownMessages(d, v.tenant);
  const bool ro = v.readOnly;
  const std::string current = core::jsonText(d.copy, "bankName");
  Node picker = select().attr("name", "bankName").id("bankName");
  if (ro) picker.flag("disabled");
  picker.add(option("Escolher banco").attr("value", ""));
  // The current bank comes first, even when it is not in kBanks, followed by the rest without
  // repeating it. For example, current "Banco Sol" gives Banco Sol, Banco BAI, Banco BFA, and so
  // on. "Outro Banco" gives Outro Banco and then all twelve.
  std::vector<std::string> names;
  if (!current.empty()) names.push_back(current);
  for (const char* b : kBanks) {
    if (b != current) names.emplace_back(b);
  }
  for (const auto& n : names) {
    Node o = option(n).attr("value", n);
    if (n == current) o.flag("selected");
    picker.add(std::move(o));
  }
  Node account = shell::textInput("text", "accountNumber", core::jsonText(d.copy, "accountNumber")).attr("placeholder", "Ex.: 123456789");
  Node iban = shell::textInput("text", "iban", core::jsonText(d.copy, "iban")).attr("placeholder", "AO06 0000 0000 0000 0000 0000 0");
  Node swift = shell::textInput("text", "swift", core::jsonText(d.copy, "swift"));
  if (ro) {
    account.flag("readonly");
    iban.flag("readonly");
    swift.flag("readonly");
  }
  Node fields = fragment(
      bankNotice(d.copy, false),
      div().cls("form-grid")(shell::field("bankName", "Nome do banco", std::move(picker), {}),
                             shell::field("accountNumber", "Número da conta", std::move(account), {}),
                             shell::field("iban", "IBAN", std::move(iban), {.error = errorFor(shown, "iban"), .required = true}),
                             shell::field("swift", "SWIFT", std::move(swift), {})));
  return sectionPanel("Dados bancários", "Aparecem no rodapé das faturas e são usados para levantamentos.",
                      copyForm("banco", ro, std::move(fields)), saveBar("banco", kFormId, barState("banco", d, ro)));
}

// Any path other than "logotipo" or "banco" renders Empresa.
Node contentFor(SectionView& v, const Draft& d) {
  if (v.path == "logotipo") return logoContent(v, d);
  if (v.path == "banco") return bankContent(v, d);
  return companyContent(v, d);
}

// The refresh after the draft changed, for the section the request came from.
Node draftRefresh(SectionView& posted, const Draft& d, const std::string& section, const web::Request& req, bool logoChanged) {
  // The section on screen is the one whose form was posted (the header's "Guardar" posts to
  // "empresa" from any of the three).
  SectionView v{posted.ctx, posted.tenant, posted.readOnly, section};
  const Messages shown = shownMessages(d, v.tenant);
  // The page shows the dirty state its save bar carries; links and buttons change only with it.
  const std::string onPage = req.formValue(std::string("barra-") + kFormId);
  // Controls count as changed when the posted save bar value is missing, or when its first
  // character being '1' disagrees with d.dirty. For example, a page showing "0" with a draft that
  // is now dirty gives true.
  const bool controlsChanged = onPage.empty() || (onPage[0] == '1') != d.dirty;
  // The frame is refreshed from the record with the copy applied, so the badge, the navigation dot
  // and the preview show unsaved edits.
  Node out = frameRefresh(v, previewTenant(v.tenant, d.copy), d.dirty, controlsChanged);
  out.add(saveBarUpdate(v.path, kFormId, barState(v.path, d, v.readOnly), req));
  for (const auto& name : fieldsOf(section)) {
    if (name == "logoUrl" && logoChanged) continue;  // the whole field is swapped below
    out.add(shell::errorSlot(name, errorFor(shown, name.c_str()), {}, true));
  }
  // The box is re-sent only when the tax kind changes. Going from IVA14 to M00 turns "iva" into
  // "m" and drops the switch; going from IVA14 to IVA7 sends nothing.
  if (section == "empresa" && req.formValue("ivaTipo") != taxKind(core::jsonText(d.copy, "taxCode"))) out.add(taxExtra(d.copy, v.readOnly, true));
  if (section == "logotipo") {
    // The logo preview is always re-sent for Logotipo. The URL field is swapped only when the
    // action changed the logo.
    out.add(logoPreview(d.copy, v.readOnly, true));
    if (logoChanged) out.add(logoUrlField(d.copy, errorFor(shown, "logoUrl"), v.readOnly, true));
  }
  if (section == "banco") out.add(bankNotice(d.copy, true));
  return out;
}

std::string postedSection(const web::Request& req) {
  const std::string s = req.formValue("secao");
  // A "secao" that editsCopy rejects becomes empty, and callers then fall back to the section
  // path.
  return editsCopy(s) ? s : std::string();
}

// A browser posts the draft as the user types and may save at the same moment (leaving a field
// posts it once more): the draft's read-modify-write runs one at a time per profile, so a late
// draft post cannot undo what a save just recorded.
std::mutex& draftMutex(const std::string& profileId) {
  static std::array<std::mutex, 16> shards;
  // Profiles hash onto 16 shared mutexes. A profile always lands on the same one; two profiles
  // sharing a mutex are only made to wait for each other.
  return shards[std::hash<std::string>{}(profileId) % shards.size()];
}

web::Response copyPost(SectionView& v, const std::string& action) {
  auto& ctx = v.ctx;
  // The lock is held through load, change and save, including the TenantService update on
  // "guardar".
  std::lock_guard lock(draftMutex(ctx.req.profileId));
  Draft d = loadDraft(ctx.core, v.tenant);
  const std::string section = postedSection(ctx.req);
  // Like "repor" in Aparência, this runs before requireManage. It drops the draft, renders the
  // stored values and refreshes the frame from the stored tenant.
  if (action == "repor") {
    dropDraft(ctx.core);
    Draft clean{copyFromRecord(v.tenant), false, false};
    Node out = contentFor(v, clean);
    out.add(frameRefresh(v, v.tenant, false));
    return web::Response::html(out.str());
  }
  requireManage(v);
  if (action == "rascunho" || action == "carregar" || action == "remover") {
    if (action == "remover") {
      // "remover" clears only logoUrl and leaves the other fields as they are.
      d.copy["logoUrl"] = "";
    } else if (!section.empty()) {
      d.copy = applyForm(d.copy, ctx.req, section);
    }
    // dirty is recomputed against the stored record on every post, so edits undone by hand clear
    // it.
    d.dirty = d.copy != copyFromRecord(v.tenant);
    saveDraft(ctx.core, v.tenant, d);
    // Any action other than "rascunho" passes logoChanged, so the logo URL field itself is
    // swapped.
    return shell::oobAnswer(draftRefresh(v, d, section.empty() ? v.path : section, ctx.req, action != "rascunho"));
  }
  if (action == "guardar") {
    // The posted fields are applied first, so keystrokes not yet sent as a draft are saved too.
    if (!section.empty()) d.copy = applyForm(d.copy, ctx.req, section);
    const auto errors = validateCopy(d.copy);
    if (!errors.empty()) {
      // showErrors is kept in the saved draft, so later draft refreshes show every message and not
      // only those of changed fields.
      d.showErrors = true;
      d.dirty = d.copy != copyFromRecord(v.tenant);
      saveDraft(ctx.core, v.tenant, d);
      web::Response r = shell::oobAnswer(draftRefresh(v, d, section.empty() ? v.path : section, ctx.req, false));
      // The header's "Guardar" posts to "empresa" and checks the whole copy; the Logotipo and
      // Banco bars post to their own path and are refused first by their own check.
      const std::string own = v.path == "empresa" ? std::string() : ownError(v.path, d.copy);
      r.hxTrigger("toast", shell::toastDetail(own.empty() ? "Reveja os campos assinalados." : own, "danger"));
      return r;
    }
    const std::string tenantId = ctx.core.requireCompany();
    try {
      // The changes come from the whole copy, so a save from any of the three sections writes the
      // edits of all three.
      ctx.core.services().get<companies::TenantService>().update(ctx.core, tenantId, changesFromCopy(d.copy));
    } catch (const core::AppError& e) {
      return failure(e.message().empty() ? "Não foi possível guardar." : e.message());
    }
    // The draft is dropped only after the update succeeded; when it fails, the draft stays as it
    // was.
    dropDraft(ctx.core);
    return savedAndReload(v);
  }
  throw core::AppError("Ação desconhecida.", core::codes::notFound);
}

// Renders from the saved draft, so edits survive leaving and returning to any of the three
// sections.
Node renderCopySection(SectionView& v) { return contentFor(v, loadDraft(v.ctx.core, v.tenant)); }

}  // namespace

// All three sections share the same render and post functions and set preview.
Section companySection() {
  return {.path = "empresa", .label = "Empresa", .order = 10, .render = renderCopySection, .post = copyPost, .preview = true};
}
Section logoSection() {
  return {.path = "logotipo", .label = "Logotipo", .order = 20, .render = renderCopySection, .post = copyPost, .preview = true};
}
Section bankSection() {
  return {.path = "banco", .label = "Banco", .order = 30, .render = renderCopySection, .post = copyPost, .preview = true};
}

}  // namespace nimbora::settings::ui
