// The AGT workspace: the connection's state, the counters, the queue with the pre-validation and
// (without the backend) the simulated communication, the history of requests and the period
// check. Every action answers the whole workspace area again, so counters, queue and history
// never disagree on screen.
#include <map>
#include <set>

#include "client/agt/comms.hpp"
#include "client/agt/ui/pages.hpp"
#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/format.hpp"
#include "client/core/permissions.hpp"
#include "client/documents/services.hpp"
#include "client/shell/forms.hpp"
#include "client/shell/layout.hpp"
#include "client/shell/fiscal_nav.hpp"

namespace nimbora::agt::ui {

using namespace web::html;
using documents::AgtStatus;
using documents::Document;

namespace {

// Text answered by periodCheckPost in place of a comparison, shown inside a warning notice.
constexpr const char* kNotConnected =
    "Disponível com a ligação à AGT (credenciais da plataforma e chave da empresa). Até lá, use o Portal do "
    "Contribuinte.";

// Looked up in the core's service registry on every call; handlers and sections read the queue,
// counts and history through it and keep no copy of their own.
AgtCommsService& comms(shell::RequestContext& ctx) { return ctx.core.services().get<AgtCommsService>(); }

// Builds the class list from the tone, so badge("Com erros", "danger") gets the classes "badge
// tone-danger".
Node badge(const std::string& label, std::string_view tone) { return span(label).cls("badge tone-" + std::string(tone)); }

// Every status renders something: the badge that documents::agtStatusBadge gives, with its label
// and tone name, or else a muted span with agtNoBadgeText.
Node agtBadge(AgtStatus status) {
  if (auto b = documents::agtStatusBadge(status)) return badge(std::string(b->label), documents::toneName(b->tone));
  return span(std::string(documents::agtNoBadgeText)).cls("muted");
}

// What an action leaves on screen besides the refreshed lists.
struct Outcome {
  // Filled only by precheckPost. When empty, queueSection shows no result notice, and each row
  // keeps its stored state and message.
  std::optional<std::vector<PrecheckResult>> precheck;
};

// Gathers every non-empty "ids" value, one per ticked queue checkbox. An empty result means
// nothing was selected, and the handlers then take the whole queue.
std::vector<std::string> postedIds(const web::Request& req) {
  std::vector<std::string> ids;
  auto [from, to] = req.form.equal_range("ids");
  for (auto it = from; it != to; ++it)
    if (!it->second.empty()) ids.push_back(it->second);
  return ids;
}


// Rendered unchanged on every answer of the area, so the simulation warning stays on screen after
// each action.
Node statusBox() {
  return shell::notice("info", fragment(strong("Modo de demonstração: o envio à AGT é simulado."), text(" "),
                                        span("A pré-validação aplica no seu computador as regras da AGT (E01 a E46) e o "
                                             "envio apenas marca os documentos. Nada chega à AGT.")),
                       "agt-estado");
}

// Always three counters, for pending, communicated and error. Each carries its status code in
// data-agt-count.
Node counters(const AgtCounts& c) {
  auto counter = [](AgtStatus status, long long n) {
    return div().cls("agt-counter").attr("data-agt-count", std::string(documents::agtStatusCode(status)))(
        agtBadge(status), strong(std::to_string(n)).cls("agt-counter__value"));
  };
  return div().cls("agt-counters")(counter(AgtStatus::pending, c.pending),
                                   counter(AgtStatus::communicated, c.communicated), counter(AgtStatus::error, c.error));
}

Node queueSection(shell::RequestContext& ctx, const std::vector<Document>& queue, const Outcome& outcome) {
  // The saftExport permission gates both bulk buttons and the per-row "Repor na fila" button.
  const bool allowed = shell::can(ctx, core::perm::saftExport);
  // Maps a document id to its precheck result. The pointers point into outcome.precheck, which the
  // caller keeps alive for the whole render.
  std::map<std::string, const PrecheckResult*> checked;
  if (outcome.precheck)
    for (const auto& r : *outcome.precheck) checked[r.id] = &r;

  Node heading = h2("Fila de comunicação (" + std::to_string(queue.size()) + ")");
  // hx-include sends the checked ids of the #agt-fila form with the post. The answer replaces
  // #agt-area whole (outerHTML), because the handlers return the entire area. Both labels go
  // along, the second with an {n} placeholder.
  Node precheck = button("Pré-validar tudo").cls("btn btn--secondary").attr("type", "button")
                      .attr("hx-post", "/agt/pre-validar").attr("hx-include", "#agt-fila")
                      .attr("hx-target", "#agt-area").attr("hx-swap", "outerHTML")
                      .attr("data-agt-label-all", "Pré-validar tudo").attr("data-agt-label-some", "Pré-validar ({n})");
  Node submit = button("Comunicar tudo (simulação)").cls("btn btn--primary").attr("type", "button")
                    .attr("hx-post", "/agt/comunicar").attr("hx-include", "#agt-fila")
                    .attr("hx-target", "#agt-area").attr("hx-swap", "outerHTML")
                    .attr("data-agt-label-all", "Comunicar tudo (simulação)")
                    .attr("data-agt-label-some", "Comunicar ({n}) (simulação)");
  // With an empty queue there is nothing to select or send, so both buttons are disabled, as they
  // are without the permission.
  if (queue.empty() || !allowed) {
    precheck.flag("disabled");
    submit.flag("disabled");
  }
  Node head = div().cls("panel__header")(heading, div().cls("actions")(std::move(precheck), std::move(submit)));

  Node body = div().cls("panel__body");
  if (outcome.precheck) {
    // Counts the results that have any issue. With three results and one of them failing, the
    // notice reads "1 documento(s) com erros."; with none failing it is the success notice.
    long withErrors = 0;
    for (const auto& r : *outcome.precheck)
      if (!r.issues.empty()) ++withErrors;
    body.add(withErrors ? shell::notice("danger", text(std::to_string(withErrors) + " documento(s) com erros."), "agt-resultado")
                        : shell::notice("success", text("Todos os documentos cumprem as regras da AGT."), "agt-resultado"));
  }
  // Returns early without the #agt-fila form, so the hx-include of the disabled buttons would find
  // no ids.
  if (queue.empty()) {
    body.add(div().cls("empty-state")(strong("Nada por comunicar"),
                                      p("Os documentos emitidos que a AGT recebe aparecem aqui até serem aceites.").cls("muted")));
    return section().cls("panel").id("agt-fila-painel")(std::move(head), std::move(body));
  }

  Node rows = tbody();
  for (const auto& doc : queue) {
    Node docCell = td()(a("/documentos/" + doc.id)(text(doc.fullNumber)));
    if (doc.simulated) docCell.add(text(" ")).add(badge("Série de ensaio", "warning"));
    Node state = agtBadge(doc.agtStatus);
    std::vector<std::string> notes;
    // A precheck result replaces the stored badge with "Pré-validado" or "Com erros" and lists its
    // issues. Without one, the document's own AGT message, when not empty, is the only note.
    if (const auto it = checked.find(doc.id); it != checked.end()) {
      state = it->second->issues.empty() ? badge("Pré-validado", "success") : badge("Com erros", "danger");
      for (const auto& i : it->second->issues) notes.push_back(issueText(i));
    } else if (doc.agtMessage && !doc.agtMessage->empty()) {
      notes.push_back(*doc.agtMessage);
    }
    Node actions = td();
    // Only documents in the error state get a requeue button; it posts to the document's /repor
    // route and swaps the whole area.
    if (doc.agtStatus == AgtStatus::error && allowed)
      actions.add(button("Repor na fila").cls("btn btn--ghost btn--sm").attr("type", "button")
                      .attr("hx-post", "/agt/documentos/" + doc.id + "/repor").attr("hx-target", "#agt-area")
                      .attr("hx-swap", "outerHTML"));
    // The checkbox's name "ids" and its value, the document id, are what postedIds reads back.
    rows.add(tr().attr("data-id", doc.id)(
        td()(input("checkbox", "ids").attr("value", doc.id).attr("aria-label", "Selecionar " + doc.fullNumber)
                 .attr("data-agt-select", "")),
        std::move(docCell), td(std::string(documents::typeLabel(documents::Language::pt, doc.type))),
        td(core::formatDate(doc.issueDate)), td(core::consumerName(doc.customerName)),
        td(core::formatMoney(doc.total, doc.currency)).cls("num"), td()(std::move(state)), std::move(actions)));
    if (!notes.empty()) {
      Node list = ul().cls("agt-issues");
      for (auto& n : notes) list.add(li(std::move(n)));
      // colspan 8 spans the eight header columns: select, Documento, Tipo, Data, Cliente, Total,
      // Estado and Ações.
      rows.add(tr().cls("agt-issues-row")(td().attr("colspan", 8)(std::move(list))));
    }
  }
  Node table = el("table").cls("data agt-queue")(
      thead()(tr()(th()(input("checkbox", "todos").attr("aria-label", "Selecionar todos").attr("data-agt-select-all", "")),
                   th("Documento"), th("Tipo"), th("Data"), th("Cliente"), th("Total").cls("num"), th("Estado"),
                   th()(span("Ações").cls("sr-only")))),
      std::move(rows));
  // The form's id is the one both bulk buttons include, so only checkboxes inside this table are
  // posted.
  body.add(form().id("agt-fila").attr("data-agt-queue", "")(div().cls("table-scroll")(std::move(table))));
  return section().cls("panel").id("agt-fila-painel")(std::move(head), std::move(body));
}

// A result of 0 means no invalid documents and 1 means a mix. Any other value is shown as no valid
// documents. Without a result, a "failed" state shows its error (or "Falhou"); every other state
// counts as still processing.
Node resultCell(const AgtRequest& r) {
  if (r.result) {
    if (*r.result == 0) return badge("Sem documentos inválidos", "success");
    if (*r.result == 1) return badge("Com válidos e inválidos", "warning");
    return badge("Sem documentos válidos", "danger");
  }
  if (r.state == "failed") return badge(r.error.value_or("Falhou"), "danger");
  return badge("Em processamento", "info");
}

// One row per request. The document count is the size of documentNos, and the origin column tells
// simulated requests from real ones.
Node historySection(const std::vector<AgtRequest>& history) {
  Node body = div().cls("panel__body");
  if (history.empty()) {
    body.add(p("Ainda não há pedidos.").cls("muted"));
  } else {
    Node rows = tbody();
    for (const auto& r : history)
      rows.add(tr()(td(core::formatDateTime(r.at)), td()(code(r.requestID)), td(std::to_string(r.documentNos.size())).cls("num"),
                    td()(resultCell(r)), td(r.simulated ? "Simulado" : "AGT")));
    body.add(div().cls("table-scroll")(el("table").cls("data agt-history")(
        thead()(tr()(th("Data"), th("Pedido"), th("Documentos").cls("num"), th("Resultado"), th("Origem"))),
        std::move(rows))));
  }
  return section().cls("panel").id("agt-historico")(header().cls("panel__header")(h2("Histórico de pedidos")),
                                                    std::move(body));
}

// The single #agt-area target of every action, rebuilt from the service's current counts, queue
// and history each time. The default Outcome carries no precheck.
Node workspaceArea(shell::RequestContext& ctx, const Outcome& outcome = {}) {
  auto& service = comms(ctx);
  return div().id("agt-area").cls("agt-area")(statusBox(), counters(service.counts(ctx.core)),
                                              queueSection(ctx, service.queue(ctx.core), outcome),
                                              historySection(service.history(ctx.core)));
}

Node periodSection(shell::RequestContext& ctx) {
  // For a date shaped YYYY-MM-DD, the first eight characters keep the year, the month and both
  // dashes, so appending "01" gives the first day of the current month.
  const std::string today = core::angolaDate(ctx.core.now());
  const std::string first = today.substr(0, 8) + "01";
  // The answer goes into #agt-conferir-resultado, which sits outside #agt-area, so refreshes of
  // the area leave the comparison result alone.
  Node f = form().cls("filter-bar agt-period").attr("hx-post", "/agt/conferir").attr("hx-target", "#agt-conferir-resultado")(
      div().cls("field")(label("De").attr("for", "agt-de"), input("date", "de").id("agt-de").attr("value", first)),
      div().cls("field")(label("Até").attr("for", "agt-ate"), input("date", "ate").id("agt-ate").attr("value", today)),
      button("Conferir").cls("btn btn--secondary").attr("type", "submit"));
  return section().cls("panel").id("agt-conferir")(
      header().cls("panel__header")(div()(h2("Conferir com a AGT"),
                                          p("Compara as faturas que a AGT tem registadas no período com as do Nimbora+ "
                                            "(serviço listarFacturas).")
                                              .cls("small muted"))),
      div().cls("panel__body")(std::move(f), div().id("agt-conferir-resultado").attr("aria-live", "polite")));
}

// Answers only the area's HTML, not the full layout. A non-empty toast adds an HX-Trigger "toast"
// event with a success detail.
web::Response areaAnswer(shell::RequestContext& ctx, const Outcome& outcome, const std::string& toast = {}) {
  auto r = web::Response::html(workspaceArea(ctx, outcome).str());
  if (!toast.empty()) r.hxTrigger("toast", shell::toastDetail(toast, "success"));
  return r;
}

}  // namespace

// The full page, with the fiscal navigation, header, workspace area and period section inside the
// shell layout. Actions later replace only the area.
web::Response workspacePage(shell::RequestContext& ctx) {
  Node content = div().cls("page agt-page")(
      shell::fiscalNav(ctx), header().cls("page-header")(div()(h1("Comunicação com a AGT"),
                                        p("Fila de documentos por comunicar, pré-validação das regras da AGT e "
                                          "histórico dos pedidos.")
                                            .cls("muted"))),
      workspaceArea(ctx), periodSection(ctx));
  return shell::layoutPage(ctx, {.title = "Estado na AGT · Nimbora+"}, std::move(content));
}

// Prechecks the ticked ids or, when none are ticked, the whole queue. The results live only in
// this answer's Outcome.
web::Response precheckPost(shell::RequestContext& ctx) {
  auto& service = comms(ctx);
  auto ids = postedIds(ctx.req);
  // Nothing selected: the whole queue.
  if (ids.empty())
    for (const auto& d : service.queue(ctx.core)) ids.push_back(d.id);
  Outcome outcome;
  outcome.precheck = service.precheck(ctx.core, ids);
  return areaAnswer(ctx, outcome);
}

// Uses the same selection rule as precheckPost.
web::Response submitPost(shell::RequestContext& ctx) {
  auto& service = comms(ctx);
  auto ids = postedIds(ctx.req);
  if (ids.empty())
    for (const auto& d : service.queue(ctx.core)) ids.push_back(d.id);
  const auto made = service.submit(ctx.core, ids);
  // The toast counts the entries that submit returns. The empty Outcome drops any earlier precheck
  // marks from the rows.
  return areaAnswer(ctx, {}, std::to_string(made.size()) + " pedido(s) simulado(s) concluído(s).");
}

// Takes the id from the route parameter and goes through DocumentService, not the AGT service. The
// whole area is then rebuilt so the counters move too.
web::Response requeuePost(shell::RequestContext& ctx) {
  ctx.core.services().get<documents::DocumentService>().retryAgt(ctx.core, ctx.req.param("id"));
  return areaAnswer(ctx, {}, "Documento devolvido à fila.");
}

// Ignores the posted period and answers only the notice fragment for the result box.
web::Response periodCheckPost(shell::RequestContext&) {
  // The local form has no AGT register to compare with.
  return web::Response::html(shell::notice("warning", text(kNotConnected)).str());
}

}  // namespace nimbora::agt::ui
