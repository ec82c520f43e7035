// The settings section "Séries e documentos": the "Geral" panel (the settings frame's), the AGT
// series with their switches, the two series dialogs, the establishments, the internal series and
// the "Mensagem de envio" card (the settings frame's).
// Every change goes through the series service, which checks the permission again.
#include "client/documents/ui/pages.hpp"

#include <algorithm>
#include <charconv>

#include "client/shell/forms.hpp"
#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/text.hpp"
#include "client/documents/rules.hpp"
#include "client/documents/services.hpp"
#include "client/shell/settings_sections.hpp"
#include "client/settings/ui/sections.hpp"
#include "client/shell/icons.hpp"

namespace nimbora::documents::ui {

using namespace web::html;
using nlohmann::json;
using shell::SectionView;

namespace {

// Serves both as the section's path and inside every action address; actionUrl("atualizar") gives
// /definicoes/documentos/atualizar.
constexpr const char* kPath = "documentos";

std::string actionUrl(const std::string& action) { return std::string("/definicoes/") + kPath + "/" + action; }

// Looks the type's code up in typeOptions for its label; a code not listed there is shown as the
// raw code.
std::string typeLabel(DocumentType t) {
  for (const auto& o : typeOptions()) {
    if (o.value == codeOf(t)) return o.label;
  }
  return std::string(codeOf(t));
}

// The current year is taken from the Angolan calendar date of the core clock's now, and it drives
// the year options and the internal-series list.
int currentYear(const shell::RequestContext& ctx) { return yearOfDate(core::angolaDate(ctx.core.now())); }

Node badge(const std::string& text, std::string_view tone) {
  return span(text).cls("badge tone-" + std::string(tone));
}

// Only the states A, U and F get a suffix; a missing state or any other value adds nothing after
// the origin label.
std::string agtStateText(const std::optional<std::string>& state) {
  if (!state) return {};
  if (*state == "A") return " · aberta";
  if (*state == "U") return " · em uso";
  if (*state == "F") return " · fechada";
  return {};
}

// The upper bound is shown only when set, and any bound above 1000000000 shows as ∞. First 1 with
// last 500 gives "1–500", with last 9999999999 gives "1–∞", and with no last gives "1–".
std::string rangeText(const DocumentSeries& s) {
  std::string out = std::to_string(s.firstNumber) + "–";
  if (s.lastNumber) out += *s.lastNumber > 1000000000LL ? "∞" : std::to_string(*s.lastNumber);
  return out;
}

// Marks the option whose value equals chosen as selected. With the default empty chosen, no option
// with a non-empty value is marked, and the browser then shows the first.
Node selectOf(const std::string& id, const std::string& name, const std::vector<std::pair<std::string, std::string>>& options,
              const std::string& chosen = {}) {
  Node s = select().attr("name", name).id(id);
  for (const auto& [value, text] : options) {
    Node o = option(text).attr("value", value);
    if (value == chosen) o.flag("selected");
    s.add(std::move(o));
  }
  return s;
}

// Only types in agtDocumentTypes, in catalogue order, labelled the same way as the series table.
std::vector<std::pair<std::string, std::string>> reportedTypeOptions() {
  std::vector<std::pair<std::string, std::string>> out;
  for (DocumentType t : inCatalogueOrder(agtDocumentTypes)) out.emplace_back(std::string(codeOf(t)), typeLabel(t));
  return out;
}

// Establishment codes serve as both value and label.
std::vector<std::pair<std::string, std::string>> establishmentOptions(const std::vector<std::string>& places) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : places) out.emplace_back(e, e);
  return out;
}

// Inclusive on both ends, so 2025 to 2026 gives two options; a from after to gives none.
std::vector<std::pair<std::string, std::string>> yearOptions(int from, int to) {
  std::vector<std::pair<std::string, std::string>> out;
  for (int y = from; y <= to; ++y) out.emplace_back(std::to_string(y), std::to_string(y));
  return out;
}

// Value-label pairs for the regime selects. The series rows read back these codes, showing
// anything but C as Normal.
const std::vector<std::pair<std::string, std::string>> kRegimes = {{"N", "Normal"}, {"C", "Contingência"}};

// ---- The AGT series ----

Node seriesRow(const DocumentSeries& s, bool readOnly) {
  // A simulated series is flagged as without validity and gets no origin or state badge. Others
  // show Portal or AGT plus the state suffix.
  Node code = td()(span(s.code).cls("series-code"));
  if (s.simulated) {
    code.add(badge("Simulada · sem validade", "warning"));
  } else {
    code.add(badge((s.origin == "portal" ? "Portal" : "AGT") + agtStateText(s.agtStatus), "info"));
  }
  // An unchecked checkbox submits no active field, so post reads the missing value as not "1" and
  // switches the series off. The series id travels in hx-vals.
  Node sw = input("checkbox", "active").cls("switch").attr("role", "switch").attr("value", "1")
                .attr("aria-label", "Série " + s.code + " ativa");
  if (s.active) sw.flag("checked");
  // Read-only views get a disabled switch without any request attributes.
  if (readOnly) {
    sw.flag("disabled");
  } else {
    sw.attr("hx-post", actionUrl("serie-ativa")).attr("hx-trigger", "change").attr("hx-vals", json{{"id", s.id}}.dump());
  }
  // A series without a contingency value is shown as Normal.
  return tr()(td(typeLabel(s.type)), std::move(code), td(std::to_string(s.year)).cls("num"),
              td(s.establishment.value_or("")), td(s.contingency.value_or("N") == "C" ? "Contingência" : "Normal"),
              td(rangeText(s)).cls("num"),
              td()(div().cls("series-state")(std::move(sw), s.active ? badge("Ativa", "success") : badge("Inativa", "neutral"))));
}

Node agtPanel(const SectionView& v, std::vector<DocumentSeries> series) {
  // Works on its own copy, so removing internal series here leaves the list that content passes to
  // internalPanel untouched.
  std::erase_if(series, [](const DocumentSeries& s) { return s.source != SeriesSource::agt; });
  // Newest year first, then the catalogue order of the types.
  std::stable_sort(series.begin(), series.end(), [](const DocumentSeries& a, const DocumentSeries& b) {
    if (a.year != b.year) return a.year > b.year;
    return static_cast<int>(a.type) < static_cast<int>(b.type);
  });
  Node body = div().cls("series-agt");
  // Read-only viewers get neither these buttons nor, in content, the dialogs they open.
  if (!v.readOnly) {
    body.add(div().cls("series-actions")(
        button("Registar série do Portal").cls("btn").attr("type", "button").attr("data-dialog-open", "serie-portal"),
        button("Pedir série à AGT").cls("btn btn--primary").attr("type", "button").attr("data-dialog-open", "serie-pedido"),
        button("Atualizar da AGT").cls("btn btn--ghost").attr("type", "button").attr("hx-post", actionUrl("atualizar"))
            .attr("hx-swap", "none")));
  }
  // Only AGT series count here, so a company with internal series alone still sees the empty
  // state.
  if (series.empty()) {
    body.add(div().cls("empty-state empty-state--inline")(shell::icon("file-text"),
                                                           p("Ainda não há séries. Peça a primeira série à AGT.")));
  } else {
    Node rows = tbody();
    for (const auto& s : series) rows.add(seriesRow(s, v.readOnly));
    body.add(div().cls("table-wrap")(div().cls("table-scroll")(table().cls("data")(
        thead()(tr()(th("Tipo"), th("Código da série"), th("Ano").cls("num"), th("Estabelecimento"), th("Regime"),
                     th("Intervalo").cls("num"), th("Estado"))),
        std::move(rows)))));
  }
  body.add(div().cls("series-notes small muted")(
      p("Já criou séries no Portal do Contribuinte? Registe-as aqui com o código e o intervalo que a AGT atribuiu: os "
        "documentos passam a sair nelas, com validade fiscal."),
      p("«Pedir série» e «Atualizar» usam a ligação direta à AGT. Sem ela, o pedido corre num simulador com as regras "
        "da documentação e a série fica marcada como simulada (sem validade fiscal).")));
  return shell::sectionPanel(
      "Séries da Faturação Eletrónica (AGT)",
      "Os documentos fiscais só se emitem em séries autorizadas pela AGT. O número fica TIPO CÓDIGO/NÚMERO, sem zeros à "
      "esquerda.",
      std::move(body), {}, "painel-series");
}

// ---- Dialogs ----

Node requestDialog(const shell::RequestContext& ctx, const std::vector<std::string>& places) {
  // Offers the current and the next year, with the current one chosen.
  const int year = currentYear(ctx);
  using shell::field;
  // Refusals come back as a list into serie-pedido-erros. On success, post's redraw overrides this
  // target with HX-Retarget, so the whole section is replaced.
  Node form = el("form").attr("hx-post", actionUrl("pedir-serie")).attr("hx-target", "#serie-pedido-erros")
                  .attr("hx-swap", "innerHTML")(
      div().cls("dialog__body")(
          p("Serviço solicitarSerie. A AGT devolve o código e o intervalo de numeração autorizado.").cls("small muted"),
          div().cls("form-grid")(
              field("tipo", "Tipo de documento", selectOf("pedido-tipo", "tipo", reportedTypeOptions()), {.idPrefix = "pedido-"}),
              field("ano", "Ano", selectOf("pedido-ano", "ano", yearOptions(year, year + 1), std::to_string(year)),
                    {.hint = "Até 15 de dezembro só o ano corrente. Depois, também o seguinte.", .idPrefix = "pedido-"}),
              field("estabelecimento", "Estabelecimento", selectOf("pedido-estabelecimento", "estabelecimento",
                                                                   establishmentOptions(places)),
                    {.idPrefix = "pedido-"}),
              field("regime", "Regime de emissão", selectOf("pedido-regime", "regime", kRegimes), {.idPrefix = "pedido-"})),
          div().id("serie-pedido-erros").attr("aria-live", "polite")),
      div().cls("dialog__footer")(button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""),
                                  button("Pedir série").cls("btn btn--primary").attr("type", "submit")));
  // The id serie-pedido is what the "Pedir série à AGT" button's data-dialog-open names.
  return el("dialog").id("serie-pedido").cls("series-dialog").attr("aria-labelledby", "serie-pedido-titulo")(
      div().cls("dialog__header")(h2("Pedir série à AGT").id("serie-pedido-titulo"),
                                  button("×").cls("btn btn--ghost btn--sm").attr("type", "button")
                                      .attr("aria-label", "Fechar").attr("data-dialog-close", "")),
      std::move(form));
}

// Registration allows one year back as well as the next. The first number starts at 1, and the
// submit button starts disabled.
Node portalDialog(const shell::RequestContext& ctx, const std::vector<std::string>& places) {
  const int year = currentYear(ctx);
  using shell::field;
  Node code = shell::textInput("text", "codigo", "", "portal-").attr("autocomplete", "off")
                  .attr("data-series-code", "").cls("series-code-input").flag("required");
  // The digits-only pattern matches what wholeNumber accepts on the server.
  Node first = shell::textInput("text", "primeiro", "1", "portal-").attr("inputmode", "numeric").attr("pattern", "[0-9]*");
  Node last = shell::textInput("text", "ultimo", "", "portal-").attr("inputmode", "numeric").attr("pattern", "[0-9]*");
  // With hx-swap none, a successful registration redraws the section through the retarget headers,
  // and failures arrive as shell::failure answers.
  Node form = el("form").attr("hx-post", actionUrl("registar-serie")).attr("hx-swap", "none")(
      div().cls("dialog__body")(
          p("Copie os dados da série tal como aparecem no Portal. A série passa a ser usada nos documentos deste tipo e "
            "ano; as simuladas deixam de ser usadas.")
              .cls("small muted"),
          div().cls("form-grid")(
              field("tipo", "Tipo de documento", selectOf("portal-tipo", "tipo", reportedTypeOptions()), {.idPrefix = "portal-"}),
              field("codigo", "Código da série", std::move(code),
                    {.hint = "Letras e números, com o ano (ex.: FT26A1S1N). Em contingência, o ano seguido de C.",
                     .required = true,
                     .idPrefix = "portal-"}),
              field("ano", "Ano", selectOf("portal-ano", "ano", yearOptions(year - 1, year + 1), std::to_string(year)),
                    {.idPrefix = "portal-"}),
              field("regime", "Regime", selectOf("portal-regime", "regime", kRegimes), {.idPrefix = "portal-"}),
              field("estabelecimento", "Estabelecimento",
                    selectOf("portal-estabelecimento", "estabelecimento", establishmentOptions(places)), {.idPrefix = "portal-"}),
              field("primeiro", "Primeiro número", std::move(first), {.idPrefix = "portal-"}),
              field("ultimo", "Último número", std::move(last), {.hint = "Vazio: sem limite indicado.", .idPrefix = "portal-"}))),
      div().cls("dialog__footer")(
          button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""),
          button("Registar série").cls("btn btn--primary").attr("type", "submit").attr("data-series-submit", "").flag("disabled")));
  // The id serie-portal is what the "Registar série do Portal" button's data-dialog-open names.
  return el("dialog").id("serie-portal").cls("series-dialog").attr("aria-labelledby", "serie-portal-titulo")(
      div().cls("dialog__header")(h2("Registar série do Portal do Contribuinte").id("serie-portal-titulo"),
                                  button("×").cls("btn btn--ghost btn--sm").attr("type", "button")
                                      .attr("aria-label", "Fechar").attr("data-dialog-close", "")),
      std::move(form));
}

// ---- Establishments and internal series ----

Node establishmentsPanel(const SectionView& v, const std::vector<std::string>& places) {
  // Each establishment shows as a plain badge. Writers also get a one-field form whose success
  // redraws the section with the updated company.
  Node list = div().cls("establishments");
  for (const auto& e : places) list.add(badge(e, "neutral"));
  Node body = div()(std::move(list));
  if (!v.readOnly) {
    body.add(el("form").cls("establishment-form").attr("hx-post", actionUrl("estabelecimento")).attr("hx-swap", "none")(
        shell::field("estabelecimento", "Código do estabelecimento",
                        shell::textInput("text", "estabelecimento", "", "novo-").attr("maxlength", "200"),
                        {.idPrefix = "novo-"}),
        button("Adicionar").cls("btn").attr("type", "submit")));
  }
  return shell::sectionPanel(
      "Estabelecimentos",
      "Cada série pertence a um estabelecimento registado no Portal do Contribuinte. Em testes ou com uma só localização "
      "use SEDE.",
      std::move(body), {}, "painel-estabelecimentos");
}

// Lists only internal series of the current year, grouped by internalTypes in catalogue order,
// with every matching series of a type listed. "/0001…" is fixed text showing the numbering
// pattern, not a series' next number.
Node internalPanel(const shell::RequestContext& ctx, const std::vector<DocumentSeries>& series) {
  const int year = currentYear(ctx);
  Node list = ul().cls("internal-series");
  for (DocumentType t : inCatalogueOrder(internalTypes)) {
    for (const auto& s : series) {
      if (s.source != SeriesSource::internal || s.type != t || s.year != year) continue;
      list.add(li()(span(typeLabel(t)), code(s.code + " " + std::to_string(year) + "/0001…")));
    }
  }
  return shell::sectionPanel(
      "Documentos internos",
      "Proformas, orçamentos e guias não são comunicados à AGT e têm numeração interna, por série e ano.", std::move(list),
      {}, "painel-internos");
}

// Builds the section from the series service's list and the given company's establishments. The
// company is a parameter so a redraw after adding an establishment can draw the updated copy
// instead of the view's.
Node content(SectionView& v, const companies::Company& tenant) {
  auto& service = v.ctx.core.services().get<SeriesService>();
  const auto series = service.listSeries(v.ctx.core);
  const auto& places = tenant.establishments;
  Node out = div().cls("series-settings")(settings::ui::generalPanel(v), agtPanel(v, series),
                                           establishmentsPanel(v, places), internalPanel(v.ctx, series),
                                           settings::ui::sendMessagePanel(v));
  if (!v.readOnly) out(requestDialog(v.ctx, places), portalDialog(v.ctx, places));
  return out;
}

// The section drawn again in place, with a message.
web::Response redrawn(SectionView& v, const companies::Company& tenant, const std::string& message) {
  web::Response r = web::Response::html(content(v, tenant).str());
  r.header("HX-Retarget", "#seccao");
  r.header("HX-Reswap", "innerHTML");
  if (!message.empty()) r.hxTrigger("toast", shell::toastDetail(message, "success"));
  return r;
}

// Accepts only trimmed, all-digit text: " 42 " gives 42, while "-3", "4 2", "1.5" or empty give
// none. from_chars also turns a value too large for long long into none instead of a wrapped
// number.
std::optional<long long> wholeNumber(const std::string& text) {
  const std::string t = core::jsTrim(text);
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  long long n = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return n;
}

// A missing, non-numeric or five-digit-or-longer year becomes 0, and 0 is what the service
// receives.
int yearField(const web::Request& req, const std::string& name) {
  auto y = wholeNumber(req.formValue(name));
  return y && *y < 10000 ? static_cast<int>(*y) : 0;
}

web::Response post(SectionView& v, const std::string& action) {
  // The Geral and send-message actions belong to the settings frame's panels and go to its
  // handlers before requireManage is checked here.
  if (action == "geral" || action == "geral-repor" || action == "geral-rascunho") {
    return settings::ui::generalPanelPost(v, action);
  }
  if (action == "envio" || action == "envio-repor" || action == "envio-rascunho") {
    return settings::ui::sendMessagePanelPost(v, action);
  }
  // Every series action below needs the manage permission here, besides the service's own check.
  shell::requireManage(v);
  auto& service = v.ctx.core.services().get<SeriesService>();
  const auto& req = v.ctx.req;
  // Only AppError is turned into a failure answer, with a default text when its message is empty;
  // other exceptions propagate.
  try {
    if (action == "pedir-serie") {
      const auto result = service.requestSeries(
          v.ctx.core, {req.formValue("tipo"), yearField(req, "ano"), req.formValue("estabelecimento"), req.formValue("regime")});
      if (!result.ok) {
        // AGT's refusals stay in the dialog until the next attempt.
        Node list = ul().cls("series-errors").attr("role", "alert");
        // Each refusal line joins the error id and its description with a space.
        for (const auto& e : result.errors) list.add(li(e.idError + " " + e.descriptionError));
        return web::Response::html(list.str());
      }
      const auto& s = *result.series;
      // The toast tells a simulated series from one authorized by the AGT.
      return redrawn(v, v.tenant,
                     s.simulated ? "Série " + s.code + " criada em simulação (sem validade fiscal)."
                                 : "Série " + s.code + " autorizada pela AGT.");
    }
    if (action == "registar-serie") {
      PortalSeriesInput in;
      in.type = req.formValue("tipo");
      in.code = req.formValue("codigo");
      in.year = yearField(req, "ano");
      in.contingency = req.formValue("regime");
      in.establishment = req.formValue("estabelecimento");
      // The first number is required. The last may be left empty for no limit, but text that is
      // not a whole number is refused rather than read as no limit: "1" with "" gives 1 and none,
      // while "1" with "x" fails.
      const auto first = wholeNumber(req.formValue("primeiro"));
      const std::string lastText = core::jsTrim(req.formValue("ultimo"));
      const auto last = lastText.empty() ? std::nullopt : wholeNumber(lastText);
      if (!first || (!lastText.empty() && !last)) return shell::failure("Intervalo de numeração inválido.");
      in.first = *first;
      in.last = last;
      const auto s = service.registerPortalSeries(v.ctx.core, in);
      return redrawn(v, v.tenant,
                     "Série " + s.code + " registada. Os próximos documentos " + std::string(codeOf(s.type)) +
                         " saem nela.");
    }
    if (action == "atualizar") {
      // The toast reports the count the service returns.
      const int n = service.syncSeries(v.ctx.core);
      return redrawn(v, v.tenant, std::to_string(n) + " série(s) lidas da AGT.");
    }
    if (action == "serie-ativa") {
      // active is "1" only for a checked switch; see seriesRow.
      service.setSeriesActive(v.ctx.core, req.formValue("id"), req.formValue("active") == "1");
      return redrawn(v, v.tenant, {});
    }
    if (action == "estabelecimento") {
      // The service returns the updated company, which is drawn instead of v.tenant so the new
      // establishment appears at once.
      const auto company = service.addEstablishment(v.ctx.core, req.formValue("estabelecimento"));
      return redrawn(v, company, "Estabelecimento adicionado.");
    }
  } catch (const core::AppError& e) {
    return shell::failure(e.message().empty() ? "Operação falhou." : e.message());
  }
  // Unknown actions reach here after the try, so the notFound error is thrown rather than turned
  // into a failure answer.
  throw core::AppError("Ação desconhecida.", core::codes::notFound);
}

}  // namespace

// Registers the section at path documentos, ordered 90 among the settings sections. It renders
// with the view's company and routes posts to post.
shell::Section seriesSettingsSection() {
  return {.path = kPath,
          .label = "Séries e documentos",
          .order = 90,
          .render = [](shell::SectionView& v) { return content(v, v.tenant); },
          .post = post};
}

}  // namespace nimbora::documents::ui
