// The document hub (/documentos): tabs, the filter toolbar, the server-paged list with its
// bulk actions, and the places of the tabs other screens fill.
#include <algorithm>
#include <set>

#include "client/shell/forms.hpp"
#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/format.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/documents/rules.hpp"
#include "client/documents/services.hpp"
#include "client/documents/ui/document_rules.hpp"
#include "client/documents/ui/document_ui.hpp"
#include "client/documents/ui/pages.hpp"
#include "client/shell/data_table.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::documents::ui {

using namespace web::html;
using namespace documents;

namespace {

// One hub tab: the `aba` value its link carries and the label it shows. hubPage keeps only the
// non-empty values listed here and turns any other `aba` into the first tab.
struct Tab {
  std::string_view value;  // empty: the first tab, without `aba`
  std::string_view label;
};
// tabs() draws these in this order. The first tab's empty value gives it the bare /documentos
// link, so the default address and the first tab are the same page.
constexpr Tab kTabs[] = {{"", "Faturas"}, {"recorrentes", "Recorrentes"}, {"proformas", "Proformas"},
                         {"entregadores", "Entregadores"}};

// Collects every non-empty value of a repeated parameter, in the order equal_range yields them.
// For example, tipo=a&tipo=&tipo=b gives {a, b}. The checkbox groups of the toolbar and the posted
// selection both arrive this way.
std::vector<std::string> values(const web::Params& params, const std::string& name) {
  std::vector<std::string> out;
  auto [b, e] = params.equal_range(name);
  for (auto it = b; it != e; ++it)
    if (!it->second.empty()) out.push_back(it->second);
  return out;
}

// The filter as the address gives it.
struct HubFilter {
  // Empty for the first tab. readFilter leaves it unset and hubPage fills it, so filterQuery and
  // emptyState can keep the user on the same tab.
  std::string tab;
  // The types the tab covers. Chosen types outside it are dropped, and with no chosen type the
  // service is asked for all of it.
  std::vector<DocumentType> scope;
  std::vector<DocumentType> types;
  std::vector<DocumentStatus> statuses;
  std::string customer;
  std::string series;
  // "all" means no date bound. readFilter replaces it only with a value found in periodPresets.
  std::string period = "all";
  std::string from, to;  // custom dates as typed
  std::string query;
  std::string today;     // the browser's calendar date when it sent one

  // True when the user narrowed the list. Tab, scope and today do not count. The search counts
  // only after trimming, so a blank search is no filter. Custom dates count through period being
  // "custom". emptyState uses this to choose between "no match" and "no documents yet".
  bool any() const {
    return !types.empty() || !statuses.empty() || !customer.empty() || !series.empty() || period != "all" ||
           !core::jsTrim(query).empty();
  }
};

// Builds the filter from the query string. Each type code is kept only if it parses, lies in the
// tab's scope and is not already chosen, so unknown or repeated codes vanish silently. Statuses
// are parsed and de-duplicated the same way. An unknown periodo keeps "all". The custom dates and
// the search are copied as typed.
HubFilter readFilter(shell::RequestContext& ctx, const std::vector<DocumentType>& scope) {
  const auto& q = ctx.req.query;
  HubFilter f;
  f.scope = scope;
  for (const auto& code : values(q, "tipo")) {
    auto t = documentTypeFromCode(code);
    if (t && std::find(scope.begin(), scope.end(), *t) != scope.end() &&
        std::find(f.types.begin(), f.types.end(), *t) == f.types.end())
      f.types.push_back(*t);
  }
  for (const auto& code : values(q, "estado")) {
    auto s = documentStatusFromCode(code);
    if (s && std::find(f.statuses.begin(), f.statuses.end(), *s) == f.statuses.end()) f.statuses.push_back(*s);
  }
  f.customer = ctx.req.queryParam("cliente");
  f.series = ctx.req.queryParam("serie");
  const std::string period = ctx.req.queryParam("periodo");
  // Takes the period only when it equals a preset value, so periodRange never sees a value it does
  // not list.
  for (const auto& p : periodPresets)
    if (p.value == period) f.period = period;
  f.from = ctx.req.queryParam("de");
  f.to = ctx.req.queryParam("ate");
  f.query = ctx.req.queryParam("q");
  const std::string today = ctx.req.queryParam("hoje");
  // Period presets count in the user's calendar; the browser says which day it is there.
  f.today = isIsoDate(today) ? today : core::angolaDate(ctx.core.now());
  return f;
}

// Turns the address filter into the service's filter. With no type chosen, the tab's whole scope
// is sent, so a tab never lists types outside it. Customer and series are set only when non-empty.
// The date bounds come from periodRange with the filter's today. The search is trimmed as any()
// trims it, so both agree on a blank search.
DocumentFilter serviceFilter(const HubFilter& f) {
  DocumentFilter out;
  out.types = f.types.empty() ? f.scope : f.types;
  out.statuses = f.statuses;
  if (!f.customer.empty()) out.customerId = f.customer;
  if (!f.series.empty()) out.series = f.series;
  const DateRange range = periodRange(f.period, f.today, f.from, f.to);
  out.from = range.from;
  out.to = range.to;
  out.query = core::jsTrim(f.query);
  return out;
}

// The filter's own parameters, for the addresses the list builds.
std::string filterQuery(const HubFilter& f) {
  // Rebuilds the filter's own parameters, skipping empty values and percent-encoding the rest.
  // `hoje` travels only with presets other than all and custom, so a later page or sort counts the
  // preset from the same day. Custom ranges carry `de`/`ate` instead. For example, tab proformas,
  // search abc and period all give "aba=proformas&q=abc".
  std::string out;
  auto add = [&](std::string_view k, const std::string& v) {
    if (v.empty()) return;
    out += (out.empty() ? "" : "&") + std::string(k) + "=" + web::percentEncode(v);
  };
  add("aba", f.tab);
  add("q", f.query);
  for (auto t : f.types) add("tipo", std::string(codeOf(t)));
  for (auto s : f.statuses) add("estado", std::string(statusCode(s)));
  add("cliente", f.customer);
  add("serie", f.series);
  if (f.period != "all") add("periodo", f.period);
  if (f.period != "all" && f.period != "custom") add("hoje", f.today);
  if (f.period == "custom") {
    add("de", f.from);
    add("ate", f.to);
  }
  return out;
}

// Appends each scope type's code to "documents-", so the invoices tab and the proformas tab get
// different table keys.
std::string tableKey(const std::vector<DocumentType>& scope) {
  std::string key = "documents-";
  for (auto t : scope) key += codeOf(t);
  return key;
}

// Drafts open in the editor. Every other status opens the document's own page.
std::string documentHref(const Document& d) {
  return d.status == DocumentStatus::draft ? "/documentos/" + d.id + "/editar" : "/documentos/" + d.id;
}

Node moneyCell(double amount, const std::string& currency) { return span(core::formatMoney(amount, currency)); }

// Shows what is left to pay only for payable types that are neither void nor draft. The remainder
// goes through roundMoney, and anything at or below 0.005 shows a muted dash. For example, total
// 100 with 40 paid shows 60 in the document's currency, while a fully paid one shows "—".
Node outstandingCell(const Document& d) {
  const bool open = payableTypes.contains(d.type) && d.status != DocumentStatus::void_ &&
                    d.status != DocumentStatus::draft;
  const double left = roundMoney(d.total - d.paid);
  if (open && left > 0.005) return moneyCell(left, d.currency);
  return span("—").cls("muted");
}

// One table row per document, with cells keyed by the column keys of columns(). The customer cell
// adds the NIF under the name when there is one. The due date appears only for payable types that
// have one. The status badge carries the status code in data-status.
shell::TableRow rowOf(const Document& d) {
  shell::TableRow r;
  r.id = d.id;
  r.href = documentHref(d);
  r.cells.emplace("fullNumber", a(r.href).cls("doc-number")(text(d.fullNumber)));
  r.cells.emplace("type", span(std::string(codeOf(d.type))).cls("doc-type").attr("title", std::string(typeLabel(Language::pt, d.type))));
  Node customer = div().cls("doc-customer")(span(core::consumerName(d.customerName)));
  if (d.customerNif) customer.add(small(*d.customerNif).cls("muted"));
  r.cells.emplace("customerName", std::move(customer));
  r.cells.emplace("issueDate", span(dayMonthYear(d.issueDate)));
  r.cells.emplace("dueDate", payableTypes.contains(d.type) && !d.dueDate.empty() ? span(dayMonthYear(d.dueDate))
                                                                                  : span("—").cls("muted"));
  r.cells.emplace("series", code(d.series));
  r.cells.emplace("total", moneyCell(d.total, d.currency));
  r.cells.emplace("outstanding", outstandingCell(d));
  r.cells.emplace("status", statusBadge(d).attr("data-status", std::string(statusCode(d.status))));
  r.cells.emplace("agtStatus", agtBadge(d));
  return r;
}

// The card form of a row, looked up by the row's id in the page's documents. An id missing from
// the map yields an empty Node.
Node cardOf(const std::map<std::string, Document>& docs, const shell::TableRow& row) {
  const auto it = docs.find(row.id);
  if (it == docs.end()) return Node();
  const Document& d = it->second;
  return a(row.href).cls("data-card doc-card")(
      div().cls("doc-card__top")(strong(d.fullNumber), statusBadge(d)),
      div(core::consumerName(d.customerName)).cls("doc-card__customer"),
      div().cls("doc-card__bottom")(span(dayMonthYear(d.issueDate)).cls("muted"),
                                    strong(core::formatMoney(d.total, d.currency)).cls("tabular")));
}

// The page of the table's state. The backend sorts status and AGT status by issue date; the local
// store sorts them by their codes.
DocumentPage pageOf(shell::RequestContext& ctx, const DocumentFilter& filter, const shell::TableState& state) {
  // state.descending is passed through on every path. With the remote backend, status and AGT
  // status are sent as an issue-date sort, as the comment above says.
  auto& service = ctx.core.services().get<DocumentService>();
  DocumentPaging paging;
  paging.page = state.page;
  paging.pageSize = state.pageSize;
  const bool remote = ctx.core.services().remote();
  if (remote && (state.sort == "status" || state.sort == "agtStatus")) {
    paging.sort = DocumentSort{"issueDate", state.descending};
    return service.page(ctx.core, filter, paging);
  }
  // Outstanding is never sent as a sort key. Remotely the page comes ordered by issue date.
  // Locally paging.sort stays unset and the service's own order applies.
  if (state.sort == "outstanding") {
    if (remote) paging.sort = DocumentSort{"issueDate", state.descending};
    return service.page(ctx.core, filter, paging);  // the list's own order
  }
  // Any other column sorts by its own key, and an empty sort falls back to issue date.
  paging.sort = DocumentSort{state.sort.empty() ? "issueDate" : state.sort, state.descending};
  return service.page(ctx.core, filter, paging);
}

// Each key names a cell rowOf fills, and the order here is the table's column order.
std::vector<shell::TableColumn> columns() {
  return {
      {"fullNumber", "Número", false, true, false, true},
      {"type", "Tipo", false, true},
      {"customerName", "Cliente", false, true},
      {"issueDate", "Emissão", false, true},
      {"dueDate", "Vencimento", false, true},
      {"series", "Série", false, true, true, false},
      {"total", "Total", true, true},
      {"outstanding", "Em dívida", true, true},
      {"status", "Estado", false, true},
      {"agtStatus", "AGT", false, true},
  };
}

// With a filter in force, the page offers a link that clears it and keeps `aba` unless on the
// first tab. With no documents at all, it invites the first one. The "Novo documento" button
// appears only for users who may create documents.
Node emptyState(shell::RequestContext& ctx, const HubFilter& f) {
  if (f.any()) {
    return div().cls("hub-empty")(
        h2("Nenhum documento corresponde aos filtros"), p("Altere ou limpe os filtros para ver mais resultados."),
        a("/documentos" + std::string(f.tab.empty() ? "" : "?aba=" + f.tab)).cls("btn").attr("data-clear-filters", "")(
            text("Limpar filtros")));
  }
  Node n = div().cls("hub-empty")(h2("Ainda não há documentos"), p("Emita a primeira fatura para começar."));
  if (shell::can(ctx, core::perm::documentsCreate)) {
    n.add(a("/documentos/novo").cls("btn btn--primary")(shell::icon("plus"), text("Novo documento")));
  }
  return n;
}

// The list region: what the filter form swaps.
Node listRegion(shell::RequestContext& ctx, const HubFilter& f) {
  // The list region builds the service filter and the table state (issue date, newest first, by
  // default). It fetches one page, plus the invoiced sum over the whole filtered result, not just
  // that page. The table's url carries filterQuery, so its paging and sort links keep the filter.
  auto& service = ctx.core.services().get<DocumentService>();
  const DocumentFilter filter = serviceFilter(f);
  const auto state = shell::tableState(ctx.req, "issueDate", true);
  DocumentPage page = pageOf(ctx, filter, state);
  const double invoiced = service.invoicedSum(ctx.core, filter);

  shell::DataTable t;
  t.key = tableKey(f.scope);
  t.caption = "Documentos";
  t.columns = columns();
  t.total = static_cast<long>(page.total);
  t.state = state;
  const std::string query = filterQuery(f);
  t.url = "/documentos" + (query.empty() ? std::string() : "?" + query);
  t.selectable = true;
  // Shared so the card callback, which outlives this loop and this function's locals, can still
  // find each row's document.
  auto docs = std::make_shared<std::map<std::string, Document>>();
  for (const auto& d : page.rows) {
    t.rows.push_back(rowOf(d));
    docs->emplace(d.id, d);
  }
  t.card = [docs](const shell::TableRow& row) { return cardOf(*docs, row); };
  t.empty = emptyState(ctx, f);

  Node region = div().id("documentos-lista").cls("hub-list");
  // The resolved range shows only when a period is chosen. An open end shows as "…".
  if (f.period != "all") {
    const DateRange range = periodRange(f.period, f.today, f.from, f.to);
    std::string span_ = "Período: " + (range.from ? dayMonthYear(*range.from) : std::string("…")) + " a " +
                        (range.to ? dayMonthYear(*range.to) : std::string("…"));
    region.add(p(span_).cls("muted small hub-range").id("periodo-intervalo"));
  }
  // The bulk buttons start disabled and carry data-bulk. The export button submits the enclosing
  // form to /documentos/exportar. The AGT button posts the same form through htmx, via hx-include,
  // and swaps nothing.
  Node bulk = div().cls("hub-bulk").attr("role", "group").attr("aria-label", "Ações nos documentos selecionados")(
      span("Nenhum documento selecionado").cls("muted small").attr("data-selection-count", "").attr("aria-live", "polite"),
      button()(shell::icon("download"), text("Exportar CSV"))
          .cls("btn btn--sm")
          .attr("type", "submit")
          .attr("formaction", "/documentos/exportar")
          .attr("data-bulk", "")
          .flag("disabled"),
      button()(shell::icon("send"), text("Comunicar à AGT"))
          .cls("btn btn--sm")
          .attr("type", "button")
          .attr("hx-post", "/documentos/comunicar")
          .attr("hx-include", "#documentos-selecao")
          .attr("hx-swap", "none")
          .attr("data-bulk", "")
          .flag("disabled"));
  // This id is the one the AGT button's hx-include names. hx-boost is off so the CSV export is an
  // ordinary form post. The CSRF field travels with both actions.
  region.add(form().id("documentos-selecao").attr("method", "post").attr("action", "/documentos/exportar").attr("hx-boost", "false")(
      shell::csrfField(ctx), std::move(bulk), shell::renderDataTable(ctx, t)));
  // The sum comes from invoicedSum over the filter, so it covers every result, not only the rows
  // on this page.
  region.add(p()(text("Faturado nos resultados: "), strong(core::formatMoney(invoiced)).cls("tabular"))
                 .cls("hub-invoiced")
                 .id("faturado"));
  return region;
}

// A dropdown of checkboxes sharing one name. Each ticked box adds one repeated parameter, which
// values() reads back. The summary shows the count of chosen values, e.g. "Tipo (2)".
Node multiChoice(std::string_view name, const std::string& title,
                 const std::vector<std::pair<std::string, std::string>>& options, const std::set<std::string>& chosen) {
  Node panel = div().cls("menu__panel menu__panel--left hub-choices").attr("role", "group").attr("aria-label", title);
  for (const auto& [value, text_] : options) {
    panel.add(label().cls("menu__item check")(input("checkbox", name).attr("value", value).flag("checked", chosen.count(value) > 0),
                                               text(text_)));
  }
  const std::string summaryText = title + (chosen.empty() ? "" : " (" + std::to_string(chosen.size()) + ")");
  return el("details").cls("menu hub-filter")(
      el("summary").cls("btn btn--sm")(text(summaryText), shell::icon("chevron-down", "icon--sm")), std::move(panel));
}

// A select whose option equal to `chosen` is marked selected. The leading empty-value options
// stand for "all".
Node selectField(std::string_view name, const std::string& aria, const std::vector<std::pair<std::string, std::string>>& options,
                 const std::string& chosen) {
  Node s = select().attr("name", name).attr("aria-label", aria).cls("hub-select");
  for (const auto& [value, text_] : options) s.add(option(text_).attr("value", value).flag("selected", value == chosen));
  return s;
}

// Type options are limited to the tab's scope, and statuses come from statusFilterOptions. The
// form is a plain GET to /documentos. Through htmx it swaps only #documentos-lista and pushes the
// new address. It reacts to any change, to typing in the search after 300 ms, and to submit.
Node toolbar(shell::RequestContext& ctx, const HubFilter& f) {
  std::vector<std::pair<std::string, std::string>> typeOpts;
  for (const auto& o : typeOptions(Language::pt)) {
    auto t = documentTypeFromCode(o.value);
    if (t && std::find(f.scope.begin(), f.scope.end(), *t) != f.scope.end()) typeOpts.emplace_back(o.value, o.label);
  }
  std::set<std::string> chosenTypes, chosenStatuses;
  for (auto t : f.types) chosenTypes.insert(std::string(codeOf(t)));
  for (auto s : f.statuses) chosenStatuses.insert(std::string(statusCode(s)));
  std::vector<std::pair<std::string, std::string>> statusOpts;
  for (const auto& o : statusFilterOptions) statusOpts.emplace_back(std::string(statusCode(o.value)), std::string(o.label));

  std::vector<std::pair<std::string, std::string>> customerOpts{{"", "Todos os clientes"}};
  for (const auto& c : customerChoices(ctx, false)) customerOpts.emplace_back(c.id, core::consumerName(c.name));
  std::vector<std::pair<std::string, std::string>> seriesOpts{{"", "Séries"}};
  for (const auto& c : ctx.core.services().get<SeriesService>().seriesCodes(ctx.core)) seriesOpts.emplace_back(c, c);
  std::vector<std::pair<std::string, std::string>> periodOpts;
  for (const auto& p : periodPresets) periodOpts.emplace_back(std::string(p.value), std::string(p.label));

  const bool custom = f.period == "custom";
  Node dates = div().cls("hub-dates").attr("data-custom-range", "")(
      label().cls("hub-date")(span("Data inicial").cls("small muted"), input("date", "de").attr("value", f.from)),
      label().cls("hub-date")(span("Data final").cls("small muted"), input("date", "ate").attr("value", f.to)));
  // The date inputs stay hidden unless the period is custom, though they are still in the form.
  dates.flag("hidden", !custom);

  Node search = input("search", "q").attr("value", f.query).attr("placeholder", "Número, cliente ou NIF")
                    .attr("aria-label", "Número, cliente ou NIF").attr("autocomplete", "off");
  Node formNode = form().id("documentos-filtros").cls("hub-toolbar").attr("role", "search")
                      .attr("action", "/documentos").attr("method", "get")
                      .attr("hx-get", "/documentos").attr("hx-target", "#documentos-lista")
                      .attr("hx-select", "#documentos-lista").attr("hx-swap", "outerHTML").attr("hx-push-url", "true")
                      .attr("hx-trigger", "change, input changed delay:300ms from:find input[name=q], submit")(
      div().cls("hub-search")(shell::icon("search"), std::move(search)),
      multiChoice("tipo", "Tipo", typeOpts, chosenTypes),
      multiChoice("estado", "Estado", statusOpts, chosenStatuses),
      selectField("cliente", "Cliente", customerOpts, f.customer),
      selectField("serie", "Série", seriesOpts, f.series),
      selectField("periodo", "Período", periodOpts, f.period),
      std::move(dates));
  // Keeps the tab across filter submissions. The first tab sends no `aba`.
  if (!f.tab.empty()) formNode.add(input("hidden", "aba").attr("value", f.tab));
  // Sent without a value here. readFilter falls back to the Angola date whenever `hoje` is not an
  // ISO date.
  formNode.add(input("hidden", "hoje").attr("data-local-today", ""));
  return formNode;
}

// Marks the link whose value equals the current tab with aria-current. An empty current marks the
// first tab.
Node tabs(const std::string& current) {
  Node n = nav().cls("tabs").attr("aria-label", "Secções de documentos");
  for (const auto& t : kTabs) {
    Node link = a(t.value.empty() ? std::string("/documentos") : "/documentos?aba=" + std::string(t.value)).cls("tab")(
        text(std::string(t.label)));
    if (t.value == current) link.attr("aria-current", "page");
    n.add(std::move(link));
  }
  return n;
}

}  // namespace

// The hub page. Any `aba` other than the three named tabs becomes the first tab.
web::Response hubPage(shell::RequestContext& ctx) {
  std::string tab = ctx.req.queryParam("aba");
  if (tab != "recorrentes" && tab != "proformas" && tab != "entregadores") tab.clear();

  Node actions = div().cls("actions");
  // Both creation buttons appear only for users with the create permission.
  if (shell::can(ctx, core::perm::documentsCreate)) {
    actions.add(a("/documentos/recibo").cls("btn")(shell::icon("wallet"), text("Novo recibo")));
    actions.add(a("/documentos/novo").cls("btn btn--primary").attr("aria-keyshortcuts", "N")(
        shell::icon("plus"), text("Novo documento"), el("kbd").cls("kbd kbd--on-brand")(text("N"))));
  }
  Node head = div().cls("page-header hub-header")(
      div()(h1("Emissão de Documentos"), p("Emita faturas, proformas e exporte ficheiros SAF-T (AO).").cls("muted")),
      std::move(actions));

  Node body;
  // The invoices tab lists the AGT document types, and the proformas tab lists the proforma types.
  // Both share the same toolbar and list.
  if (tab.empty() || tab == "proformas") {
    std::vector<DocumentType> scope;
    if (tab.empty()) scope.assign(agtDocumentTypes.begin(), agtDocumentTypes.end());
    else scope.assign(proformaTypes.begin(), proformaTypes.end());
    HubFilter f = readFilter(ctx, scope);
    f.tab = tab;
    // A filter request from the toolbar targets the list region, so only that region is rendered
    // and returned, without layout or toolbar.
    if (ctx.req.isHtmx() && ctx.req.header("HX-Target") == "documentos-lista") {
      return web::Response::html(listRegion(ctx, f).str());
    }
    if (tab.empty()) {
      body.add(p("Documentos emitidos não se editam nem se apagam. Anule com motivo ou corrija com Nota de Crédito ou Débito.")
                   .cls("hub-note small"));
    }
    body.add(toolbar(ctx, f));
    body.add(listRegion(ctx, f));
  } else if (tab == "recorrentes") {
    // The recurring screens fill the tab; a skeleton until their list arrives.
    std::string list = "/recorrentes/lista";
    // Only the two known notice values are forwarded to the recurring list. Anything else is
    // dropped.
    if (const auto flash = ctx.req.queryParam("aviso"); flash == "criada" || flash == "atualizada") list += "?aviso=" + flash;
    body.add(section().cls("panel").id("documentos-recorrentes").attr("hx-get", list).attr("hx-trigger", "load")
                 .attr("hx-swap", "outerHTML").attr("aria-busy", "true")(div().cls("panel__body")(
                     span().cls("skeleton"), span().cls("skeleton"), span().cls("skeleton"))));
  } else {
    // Like the recurring tab, the couriers tab shows a skeleton that its own list replaces on
    // load.
    body.add(section().cls("panel").id("documentos-entregadores").attr("hx-get", "/entregadores/lista")
                 .attr("hx-trigger", "load").attr("hx-swap", "outerHTML").attr("aria-busy", "true")(div().cls("panel__body")(
                     span().cls("skeleton"), span().cls("skeleton"), span().cls("skeleton"))));
  }

  Node content = div().cls("page hub")(std::move(head), tabs(tab), std::move(body));
  // The "deleted" notice shows as a toast over whichever tab is open.
  if (ctx.req.queryParam("aviso") == "eliminado") content.add(flashToast("Rascunho eliminado."));
  return shell::layoutPage(ctx, {.title = "Documentos · Nimbora+"}, std::move(content));
}

namespace {

// Reads the posted selection, skipping repeated ids. Documents that no longer exist are left out.
// An empty result, whether nothing was ticked or every ticked document is gone, becomes a
// validation error.
std::vector<Document> selectedDocuments(shell::RequestContext& ctx) {
  auto& service = ctx.core.services().get<DocumentService>();
  std::vector<Document> out;
  std::set<std::string> seen;
  for (const auto& id : values(ctx.req.form, "selecionados")) {
    if (!seen.insert(id).second) continue;
    try {
      out.push_back(service.get(ctx.core, id));
    } catch (const core::AppError& e) {
      // A draft deleted since the page was drawn is left out; any other failure stops the export.
      if (e.code() != core::codes::notFound) throw;
    }
  }
  if (out.empty()) throw core::AppError("Selecione pelo menos um documento.", core::codes::validation);
  return out;
}

}  // namespace

// Downloads the selected documents as documentos.csv. Throws through selectedDocuments when none
// remain.
web::Response hubExportCsv(shell::RequestContext& ctx) {
  return shell::downloadResponse(core::downloadCsv("documentos.csv", documentCsvRows(selectedDocuments(ctx))));
}

// Replies with an empty body and a toast event built from agtWaitingCount of the selection. The
// button's hx-swap none leaves the page as it is.
web::Response hubCommunicate(shell::RequestContext& ctx) {
  const long n = agtWaitingCount(selectedDocuments(ctx));
  web::Response r = web::Response::html("", 200);
  r.hxTrigger("toast", shell::toastDetail(std::to_string(n) + " documento(s) enviados para comunicação à AGT.", "success"));
  return r;
}

}  // namespace nimbora::documents::ui
