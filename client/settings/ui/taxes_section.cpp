// "Impostos": the VAT rates offered in documents, the default withholding, and the read-only list
// of exemption reasons. The form is the section's state: every change is posted and the answer
// refreshes the save bar and the rows' "Remover" buttons.
#include <cmath>

#include "client/shell/forms.hpp"
#include "client/companies/tenant_service.hpp"
#include "client/core/app_error.hpp"
#include "client/core/jsnumber.hpp"
#include "client/core/text.hpp"
#include "client/documents/engine.hpp"
#include "client/settings/ui/sections.hpp"
#include "client/shell/icons.hpp"

namespace nimbora::settings::ui {

using namespace web::html;
using nlohmann::json;

namespace {

// The form's id, also included by the rows' add and remove buttons, so each of their posts carries
// the whole table.
constexpr const char* kFormId = "impostos-form";

// One row. rateText keeps the raw typed text, so an invalid entry is shown back unchanged, while
// rate is what validity and comparison use.
struct Rate {
  std::string id;
  std::string label;
  std::string rateText;
  std::optional<double> rate;  // parsed; nothing when not a number
};

// The whole section's state, rebuilt on every post from either the tenant or the posted form. No
// copy is kept between requests.
struct TaxesState {
  std::vector<Rate> rates;
  std::string withholdingText;
  std::optional<double> withholding;
  std::string withholdingType;
};

using core::parseNumber;

// An empty optional fails. The bounds are inclusive, so 0 and 100 pass and 100.5 fails.
bool inRange(const std::optional<double>& v) { return v && *v >= 0 && *v <= 100; }

// The text fields come from jsNumberText, so they render the stored numbers the same way the form
// shows them.
TaxesState fromTenant(const companies::Company& t) {
  TaxesState s;
  for (const auto& r : t.tax.taxRates) s.rates.push_back({r.id, r.label, core::jsNumberText(r.rate), r.rate});
  s.withholding = t.tax.withholdingRate;
  s.withholdingText = core::jsNumberText(t.tax.withholdingRate);
  s.withholdingType = t.tax.withholdingTypeOrDefault();
  return s;
}

// Every value posted under name, in form order. Rows are paired by index across the three names.
std::vector<std::string> all(const web::Request& req, const char* name) {
  std::vector<std::string> out;
  auto [b, e] = req.form.equal_range(name);
  for (auto it = b; it != e; ++it) out.push_back(it->second);
  return out;
}

TaxesState fromForm(const web::Request& req) {
  TaxesState s;
  const auto ids = all(req, "taxa-id"), labels = all(req, "taxa-designacao"), values = all(req, "taxa-valor");
  // Rows stop at the shortest of the three lists and at 50 at most.
  for (size_t i = 0; i < ids.size() && i < labels.size() && i < values.size() && i < 50; ++i) {
    s.rates.push_back({ids[i], labels[i], values[i], parseNumber(values[i])});
  }
  s.withholdingText = req.formValue("withholdingRate");
  // A non-number leaves withholding empty, which then fails inRange.
  s.withholding = parseNumber(s.withholdingText);
  s.withholdingType = req.formValue("withholdingType");
  return s;
}

bool knownWithholdingType(const std::string& type) {
  for (const auto& w : documents::withholdingTypes) {
    if (w.value == type) return true;
  }
  return false;
}

// Requires at least one rate, a withholding of 0 to 100 and a known type. Each row also needs a
// non-blank label, a rate in range and a non-empty id.
bool valid(const TaxesState& s) {
  if (s.rates.empty() || !inRange(s.withholding) || !knownWithholdingType(s.withholdingType)) return false;
  for (const auto& r : s.rates) {
    if (core::isBlank(r.label) || !inRange(r.rate) || r.id.empty()) return false;
  }
  return true;
}

// Compares parsed rates rather than their text, row by row in order. Labels are compared
// untrimmed.
bool sameAs(const TaxesState& a, const TaxesState& b) {
  if (a.rates.size() != b.rates.size() || a.withholding != b.withholding || a.withholdingType != b.withholdingType) return false;
  for (size_t i = 0; i < a.rates.size(); ++i) {
    if (a.rates[i].id != b.rates[i].id || a.rates[i].label != b.rates[i].label || a.rates[i].rate != b.rates[i].rate) return false;
  }
  return true;
}

// "Remover" is off for the last remaining rate and for any rate of 0 %.
bool removable(const TaxesState& s, size_t i) { return s.rates.size() > 1 && !(s.rates[i].rate && *s.rates[i].rate == 0); }

// The row's "Remover" with the state it shows (posted back as "taxa-removivel").
Node removeButton(const TaxesState& s, size_t i, bool readOnly, bool oob) {
  // When the button is off, the hidden field reports "0". The draft handler compares these fields
  // with the current state and resends only the buttons that changed.
  const bool on = !readOnly && removable(s, i);
  Node b = button()(shell::icon("trash-2", "icon--sm")).cls("icon-button")
               .attr("type", "button").attr("aria-label", "Remover").attr("title", "Remover")
               .attr("hx-post", "/definicoes/impostos/remover").attr("hx-include", std::string("#") + kFormId)
               .attr("hx-vals", json{{"linha", std::to_string(i)}}.dump()).attr("hx-target", "#impostos-taxas")
               .attr("hx-swap", "outerHTML");
  if (!on) b.flag("disabled");
  // The per-index id lets an out-of-band swap replace a single row's button.
  Node box = span().cls("row-action").id("remover-linha-" + std::to_string(i))(
      input("hidden", "taxa-removivel").attr("value", on ? "1" : "0"), std::move(b));
  if (oob) box.attr("hx-swap-oob", "true");
  return box;
}

Node ratesTable(const TaxesState& s, bool readOnly) {
  Node rows = tbody();
  for (size_t i = 0; i < s.rates.size(); ++i) {
    const auto& r = s.rates[i];
    Node labelIn = input("text", "taxa-designacao").attr("value", r.label).attr("aria-label", "Designação");
    Node rateIn = input("number", "taxa-valor").attr("value", r.rateText).attr("aria-label", "Taxa (%)").attr("min", "0")
                      .attr("max", "100").attr("step", "any").cls("num");
    if (readOnly) {
      labelIn.flag("readonly");
      rateIn.flag("readonly");
    }
    // Invalid fields are marked with aria-invalid but keep their typed text.
    if (core::isBlank(r.label)) labelIn.attr("aria-invalid", "true");
    if (!inRange(r.rate)) rateIn.attr("aria-invalid", "true");
    // The id sits in a hidden input ahead of the label, so fromForm reads ids, labels and values
    // in the same row order.
    rows.add(tr()(td()(input("hidden", "taxa-id").attr("value", r.id), std::move(labelIn)), td()(std::move(rateIn)).cls("num"),
                  td()(removeButton(s, i, readOnly, false)).cls("table-actions")));
  }
  Node addButton = button()(shell::icon("plus", "icon--sm"), text("Adicionar taxa")).cls("btn btn--sm").attr("type", "button")
                       .attr("hx-post", "/definicoes/impostos/adicionar").attr("hx-include", std::string("#") + kFormId)
                       .attr("hx-target", "#impostos-taxas").attr("hx-swap", "outerHTML");
  if (readOnly) addButton.flag("disabled");
  return div().id("impostos-taxas")(
      div().cls("table-wrap")(table().cls("data data--compact")(
          thead()(tr()(th("Designação"), th("Taxa (%)").cls("num"), th()(span("Ações").cls("sr-only")))), std::move(rows))),
      div().cls("actions taxes__add")(std::move(addButton)));
}

// An empty message clears the slot once the value is back in range.
Node withholdingError(const TaxesState& s, bool oob) {
  return shell::errorSlot("withholdingRate", inRange(s.withholding) ? "" : "Indique um valor de 0 a 100.", {}, oob);
}

Node content(SectionView& v, const TaxesState& s) {
  const bool ro = v.readOnly;
  const std::string& taxCode = v.tenant.tax.taxCode;
  // A tax code with no known choice is shown as it is stored.
  const auto* choice = documents::findTaxChoice(taxCode);
  Node type = select().attr("name", "withholdingType").id("withholdingType");
  if (ro) type.flag("disabled");
  for (const auto& w : documents::withholdingTypes) {
    Node o = option(std::string(w.label)).attr("value", std::string(w.value));
    if (w.value == s.withholdingType) o.flag("selected");
    type.add(std::move(o));
  }
  Node rate = shell::textInput("number", "withholdingRate", s.withholdingText).attr("min", "0").attr("max", "100").attr("step", "any");
  if (ro) rate.flag("readonly");
  Node vatBody = el("form").id(kFormId).attr("novalidate", "")(
      div().cls("readonly-value")(div("Regime fiscal da empresa").cls("readonly-value__label"),
                                  strong(choice ? documents::taxChoiceLabel(*choice) : taxCode),
                                  span()(text("Altere em "), a("/definicoes/empresa").text("Configurações, Empresa"), text(".")).cls("small muted")),
      div().cls("form-grid")(
          shell::field("withholdingRate", "Retenção na fonte por defeito (%)", std::move(rate),
                    {.hint = "Sugerida em documentos de serviços. Pode ser alterada em cada documento.",
                     .error = inRange(s.withholding) ? "" : "Indique um valor de 0 a 100."}),
          shell::field("withholdingType", "Imposto retido por defeito", std::move(type),
                    {.hint = "II nas prestações de serviços por empresas; IRT por pessoas singulares; IP nas rendas; IAC nos juros. "
                             "O IVA cativo vem da ficha de cada cliente."})),
      ratesTable(s, ro));
  if (!ro) {
    // Typing posts after a 250 ms pause, and a change posts at once. hx-sync this:replace drops an
    // older in-flight draft for the newer one, and hx-disinherit stops the row buttons inside the
    // form from inheriting that rule.
    vatBody.attr("hx-post", "/definicoes/impostos/rascunho").attr("hx-trigger", "input delay:250ms, change").attr("hx-swap", "none")
        .attr("hx-sync", "this:replace").attr("hx-disinherit", "hx-sync").attr("hx-include", std::string("#barra-") + kFormId).attr("hx-indicator", std::string("#estado-") + kFormId);
  }
  // It scrolls: keyboard users reach it with Tab.
  Node exemptions = ul().cls("exemption-list").attr("tabindex", "0").attr("aria-label", "Motivos de isenção");
  for (const auto& e : documents::exemptionChoices) {
    exemptions.add(li()(code(std::string(e.code)), span(std::string(e.description))));
  }
  // The stored state is the baseline that decides whether the save bar is dirty.
  const TaxesState stored = fromTenant(v.tenant);
  return fragment(
      sectionPanel("IVA", "A taxa geral é 14%. Pode configurar taxas reduzidas.", std::move(vatBody),
                   saveBar("impostos", kFormId, {!sameAs(s, stored), valid(s), ro})),
      sectionPanel("Motivos de isenção", "Códigos disponíveis nos produtos e nas linhas dos documentos.", std::move(exemptions)));
}

web::Response post(SectionView& v, const std::string& action) {
  // Reset rebuilds the state from the tenant and is answered before requireManage.
  if (action == "repor") return web::Response::html(content(v, fromTenant(v.tenant)).str());
  requireManage(v);
  TaxesState s = fromForm(v.ctx.req);
  const TaxesState stored = fromTenant(v.tenant);
  if (action == "adicionar" || action == "remover") {
    if (action == "adicionar") {
      // The new rate gets an id from the current time in milliseconds, the label "Nova taxa" and 5
      // %.
      s.rates.push_back({"iva-" + std::to_string(core::epochMs(v.ctx.core.now())), "Nova taxa", "5", 5.0});
    } else {
      // atoi gives 0 for a missing or non-numeric index. An index out of range or for a
      // non-removable row leaves the rows unchanged.
      const size_t i = static_cast<size_t>(std::atoi(v.ctx.req.formValue("linha").c_str()));
      if (i < s.rates.size() && removable(s, i)) s.rates.erase(s.rates.begin() + static_cast<long>(i));
    }
    // The table replaces #impostos-taxas, and the save bar is sent out of band in the same answer.
    web::Response r = web::Response::html(
        fragment(ratesTable(s, false), saveBar("impostos", kFormId, {!sameAs(s, stored), valid(s), false}, true)).str());
    return r;
  }
  if (action == "rascunho") {
    Node out = fragment(saveBarUpdate("impostos", kFormId, {!sameAs(s, stored), valid(s), false}, v.ctx.req),
                        withholdingError(s, true));
    // Resends only the buttons whose shown state differs. For example, with rates 14 and 5,
    // editing the second to 0 turns its "1" into off, so only row 1's button goes back.
    const auto shown = all(v.ctx.req, "taxa-removivel");
    for (size_t i = 0; i < s.rates.size(); ++i) {
      const bool on = removable(s, i);
      if (i >= shown.size() || shown[i] != (on ? "1" : "0")) out.add(removeButton(s, i, false, true));
    }
    return shell::oobAnswer(std::move(out));
  }
  if (action == "guardar") {
    // Because valid passed, every r.rate and s.withholding used below holds a value.
    if (!valid(s)) return failure("Reveja as taxas: cada uma precisa de uma designação e de um valor de 0 a 100.");
    companies::CompanyChanges changes;
    changes.taxRates.emplace();
    for (const auto& r : s.rates) {
      // Labels are trimmed on save.
      companies::TaxRate entry{r.id, core::jsTrim(r.label), *r.rate, std::nullopt};
      // What other areas keep on a rate (its AGT code) stays.
      for (const auto& old : v.tenant.tax.taxRates) {
        if (old.id == r.id) entry.agtCode = old.agtCode;
      }
      changes.taxRates->push_back(std::move(entry));
    }
    changes.withholdingRate = *s.withholding;
    changes.withholdingType = s.withholdingType;
    try {
      v.ctx.core.services().get<companies::TenantService>().update(v.ctx.core, v.ctx.core.requireCompany(), changes);
    } catch (const core::AppError& e) {
      return failure(e.message().empty() ? "Não foi possível guardar." : e.message());
    }
    return savedAndReload(v);
  }
  throw core::AppError("Ação desconhecida.", core::codes::notFound);
}

}  // namespace

Section taxesSection() {
  return {.path = "impostos",
          .label = "Impostos",
          .order = 100,
          .render = [](SectionView& v) { return content(v, fromTenant(v.tenant)); },
          .post = post};
}

}  // namespace nimbora::settings::ui
