// "Segurança" (the user's own two-factor authentication and session rules: open to every role,
// since they concern the account rather than the company), the "Geral" panel of "Séries e
// documentos", and the places of the sections other areas bring.
#include "client/shell/forms.hpp"
#include "client/accounts/ui/security_cards.hpp"
#include "client/companies/tenant_service.hpp"
#include "client/core/app_error.hpp"
#include "client/settings/ui/sections.hpp"
#include "client/shell/icons.hpp"

namespace nimbora::settings::ui {

using namespace web::html;

namespace {

// The form's id, also used as the suffix of the save bar's ids "#barra-geral-form" and
// "#estado-geral-form", which the form includes and uses as its indicator.
constexpr const char* kGeneralForm = "geral-form";

// Currency and printed language, either posted or stored. They are compared field by field with
// the tenant's values to decide whether the save bar is dirty.
struct General {
  std::string currency;
  std::string language;
};

// Reads the tenant's current values. They are the baseline for the dirty check and the content
// shown after a reset.
General storedGeneral(const companies::Company& t) { return {t.currency, t.documentLanguage}; }

// Only the three currencies and two languages offered by the selects pass. An empty or unknown
// posted value makes the draft invalid, so saving stays off.
bool validGeneral(const General& g) {
  return (g.currency == "AOA" || g.currency == "USD" || g.currency == "EUR") && (g.language == "pt" || g.language == "en");
}

// The bar is dirty when either value differs from the stored one. For example, stored AOA/pt with
// USD/pt typed gives dirty. Its reset re-renders the whole "#painel-geral" by outerHTML.
Node generalBar(SectionView& v, const General& g, bool oob) {
  const General s = storedGeneral(v.tenant);
  const bool changed = g.currency != s.currency || g.language != s.language;
  return saveBar(v.path, kGeneralForm,
                 {.dirty = changed, .valid = validGeneral(g), .readOnly = v.readOnly, .saveAction = "geral",
                  .resetAction = "geral-repor", .resetTarget = "#painel-geral", .resetSwap = "outerHTML"},
                 oob);
}

// Builds the panel with g preselected. In read-only mode both selects are disabled and the form
// gets no htmx attributes, so no drafts are posted.
Node generalContent(SectionView& v, const General& g) {
  const bool ro = v.readOnly;
  Node currency = select().attr("name", "currency").id("currency");
  for (const auto& [value, labelText] : {std::pair{"AOA", "AOA · Kwanza angolano"}, std::pair{"USD", "USD · Dólar norte-americano"},
                                         std::pair{"EUR", "EUR · Euro"}}) {
    Node o = option(labelText).attr("value", value);
    // A value outside the list marks no option as selected.
    if (g.currency == value) o.flag("selected");
    currency.add(std::move(o));
  }
  Node language = select().attr("name", "documentLanguage").id("documentLanguage");
  for (const auto& [value, labelText] : {std::pair{"pt", "Português"}, std::pair{"en", "Inglês"}}) {
    Node o = option(labelText).attr("value", value);
    if (g.language == value) o.flag("selected");
    language.add(std::move(o));
  }
  if (ro) {
    currency.flag("disabled");
    language.flag("disabled");
  }
  Node form = el("form").id(kGeneralForm)(div().cls("form-grid")(
      shell::field("currency", "Moeda principal", std::move(currency), {}),
      shell::field("documentLanguage", "Idioma do documento impresso", std::move(language),
                      {.hint = "A interface mantém-se em português."})));
  // Each change posts the form as a draft. The answer carries only out-of-band updates (hx-swap
  // none), and the save bar's own fields are sent along through hx-include.
  if (!ro) {
    form.attr("hx-post", "/definicoes/" + v.path + "/geral-rascunho").attr("hx-trigger", "change").attr("hx-swap", "none")
        .attr("hx-include", std::string("#barra-") + kGeneralForm).attr("hx-indicator", std::string("#estado-") + kGeneralForm);
  }
  Node bar = generalBar(v, g, false);
  return div().id("painel-geral")(sectionPanel("Geral", "Moeda e idioma dos documentos.", std::move(form), std::move(bar)));
}

Node placeholderBody(const std::string& text) {
  return div().cls("empty-state empty-state--inline")(shell::icon("sparkles"), p(text).cls("muted"));
}

}  // namespace

// Always starts from the stored values, so the same call serves both the first render and a reset.
Node generalPanel(SectionView& view) { return generalContent(view, storedGeneral(view.tenant)); }

web::Response generalPanelPost(SectionView& v, const std::string& action) {
  // Reset is answered before requireManage and reads no form values.
  if (action == "geral-repor") return web::Response::html(generalPanel(v).str());
  requireManage(v);
  General g{v.ctx.req.formValue("currency"), v.ctx.req.formValue("documentLanguage")};
  // A draft answers only with an out-of-band save bar update; nothing is stored.
  if (action == "geral-rascunho") {
    const General s = storedGeneral(v.tenant);
    return shell::oobAnswer(saveBarUpdate(v.path, kGeneralForm,
                                             {.dirty = g.currency != s.currency || g.language != s.language,
                                              .valid = validGeneral(g), .readOnly = v.readOnly, .saveAction = "geral",
                                              .resetAction = "geral-repor", .resetTarget = "#painel-geral", .resetSwap = "outerHTML"},
                                             v.ctx.req));
  }
  if (action == "geral") {
    // Invalid values fail here, before the tenant service is called.
    if (!validGeneral(g)) return failure("Escolha a moeda e o idioma.");
    try {
      v.ctx.core.services().get<companies::TenantService>().update(
          v.ctx.core, v.ctx.core.requireCompany(), {.currency = g.currency, .documentLanguage = g.language});
    } catch (const core::AppError& e) {
      // An AppError with an empty message falls back to a generic text.
      return failure(e.message().empty() ? "Não foi possível guardar." : e.message());
    }
    return savedAndReload(v);
  }
  throw core::AppError("Ação desconhecida.", core::codes::notFound);
}

// The section sets no post handler. It renders the two account cards from the request context at
// order 50.
Section securitySection() {
  return {.path = "seguranca",
          .label = "Segurança",
          .order = 50,
          .render = [](SectionView& v) {
            return div().cls("security")(accounts::ui::twoFactorCard(v.ctx), accounts::ui::sessionsCard(v.ctx));
          }};
}

std::vector<Section> laterSections() {
  // labelText is copied into both the Section and the render lambda, so it is taken by value
  // rather than moved.
  auto later = [](std::string path, std::string labelText, int order, std::string text) {
    return Section{.path = std::move(path),
                   .label = labelText,
                   .order = order,
                   .render = [labelText, text](SectionView&) { return sectionPanel(labelText, "", placeholderBody(text)); },
                   .placeholder = true};
  };
  std::vector<Section> out = {
      later("assistente", "Assistente", 60, "As definições do assistente chegam em breve."),
      later("entregas", "Entregas", 70, "Os serviços de entrega chegam em breve."),
      later("faturacao-eletronica", "Faturação Eletrónica", 80, "As credenciais e a comunicação com a AGT chegam em breve."),
  };
  Section documents{.path = "documentos",
                    .label = "Séries e documentos",
                    .order = 90,
                    .render = [](SectionView& v) {
                      // The live Geral panel comes first, followed by a placeholder panel for the
                      // series.
                      return fragment(generalPanel(v), sectionPanel("Séries de documentos", "",
                                                                    placeholderBody("A gestão das séries chega em breve.")));
                    },
                    .post = generalPanelPost,
                    .placeholder = true};
  out.push_back(std::move(documents));
  return out;
}

}  // namespace nimbora::settings::ui
