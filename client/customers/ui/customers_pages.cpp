// The customer screens: the list with its summary and export, the customer page with its
// figures, documents, current account and data, the side panels of the form, the editor's
// quick form, the duplicate-NIF notice and the customers' part of the global search.
#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "client/core/app_error.hpp"
#include "client/core/csv.hpp"
#include "client/core/format.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/documents/services.hpp"
#include "client/customers/ui/customers_ui.hpp"
#include "client/customers/ui/pages.hpp"
#include "client/customers/customers.hpp"
#include "client/shell/figures.hpp"
#include "client/shell/data_table.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"
#include "client/shell/palette.hpp"
#include "client/web/http.hpp"

namespace nimbora::customers::ui {

using namespace web::html;

namespace {

// Every handler in this file reaches the customer service registered at install through this
// lookup.
CustomerService& service(shell::RequestContext& ctx) { return ctx.core.services().get<CustomerService>(); }

// Wraps a form in a dialog whose heading id matches aria-labelledby. data-autoopen marks it to
// open on load, and every caller here passes open=true.
Node sheet(const std::string& id, const std::string& titleText, Node formNode, bool open) {
  Node d = el("dialog").id(id).cls("sheet").attr("aria-labelledby", id + "-titulo");
  if (open) d.attr("data-autoopen", "");
  d.attr("data-customer-sheet", "");
  d(div().cls("sheet__header")(h2(titleText).id(id + "-titulo"),
                               button()(shell::icon("x")).cls("icon-button").attr("type", "button")
                                   .attr("aria-label", "Fechar").attr("data-dialog-close", "")),
    std::move(formNode));
  return d;
}

// Renders nothing visible. The message travels only in the data attribute.
Node flash(const std::string& message) {
  return div().attr("hidden", "").attr("data-customer-flash", message);
}

// Joins the trimmed address and city with ", " and skips blanks. For example, "Rua 1" and "Luanda"
// give "Rua 1, Luanda", and two blanks give "".
std::string joinedAddress(const Customer& c) {
  std::string out;
  for (const std::string* part : {&c.address, &c.city}) {
    const std::string t = core::jsTrim(*part);
    if (t.empty()) continue;
    if (!out.empty()) out += ", ";
    out += t;
  }
  return out;
}

// ---- List ----

std::optional<CustomerSort> sortOf(const shell::TableState& state) {
  if (state.sort.empty()) return std::nullopt;
  return CustomerSort{state.sort, state.descending};
}

}  // namespace

// none is true only when the company has no customers at all and no search was typed. In that case
// the search box is disabled, export is left out and an empty state replaces the table. A search
// with no matches still takes the table path.
web::Response listPage(shell::RequestContext& ctx) {
  auto& svc = service(ctx);
  const std::string q = ctx.req.queryParam("q");
  const bool writer = shell::can(ctx, core::perm::customersWrite);
  const auto stats = svc.stats(ctx.core);
  const bool none = stats.total == 0 && core::isBlank(q);

  Node actions = div().cls("actions");
  if (writer) {
    // The import dialog comes from its own screens and is added to the page while open.
    actions.add(button()(shell::icon("upload"), text("Importar de Excel")).cls("btn").attr("type", "button")
                    .attr("hx-get", "/importar/clientes").attr("hx-target", "body").attr("hx-swap", "beforeend")
                    .attr("data-import-open", ""));
    actions.add(a("/clientes?novo=1").cls("btn btn--primary").attr("data-new-customer", "")(shell::icon("plus"), text("Novo cliente")));
  }
  Node page = div().cls("page customers");
  page.add(header().cls("customers__header")(
      div()(h1("Clientes"), p("Gestão de clientes e dados fiscais.").cls("muted")), std::move(actions)));
  page.add(section().cls("figures").attr("aria-label", "Resumo de clientes")(
      h2("Resumo de clientes").cls("sr-only"),
      shell::figure("Total de clientes", std::to_string(stats.total), "total"),
      shell::figure("Novos (30 dias)", std::to_string(stats.recent), "recent"),
      shell::figure("Com telefone", std::to_string(stats.withPhone), "phone")));

  Node search = input("search", "q").attr("value", q).attr("placeholder", "Pesquisar por nome ou NIF")
                    .attr("aria-label", "Pesquisar por nome ou NIF").attr("autocomplete", "off");
  // Re-fetches the whole /clientes page as the user types (300 ms pause) or clears the box.
  // hx-select keeps only the table from the answer and swaps it in place. The URL is pushed so the
  // search survives a reload, and a newer request replaces one still running.
  search.attr("hx-get", "/clientes").attr("hx-trigger", "input changed delay:300ms, search")
      .attr("hx-target", "#tabela-customers").attr("hx-select", "#tabela-customers").attr("hx-swap", "outerHTML")
      .attr("hx-push-url", "true").attr("hx-sync", "this:replace");
  search.flag("disabled", none);
  // Submits the export form by its id from outside it. It starts disabled.
  Node bulk = button()(shell::icon("download"), text("Exportar")).cls("btn btn--sm").attr("type", "submit")
                  .attr("form", "clientes-exportar").attr("data-export-customers", "").flag("disabled");
  Node toolbar = div().cls("customers__toolbar")(label().cls("search-box")(shell::icon("search"), std::move(search)));
  if (!none) toolbar.add(std::move(bulk));
  page.add(std::move(toolbar));

  if (none) {
    Node empty = div().cls("empty-state customers__empty")(
        shell::icon("users", "icon--lg"), h2("Nenhum cliente registado"),
        p("Registe os seus clientes com os dados fiscais para os usar nas faturas."));
    if (writer) empty.add(a("/clientes?novo=1").cls("btn btn--primary")(shell::icon("plus"), text("Adicionar primeiro cliente")));
    page.add(div().cls("panel").id("tabela-customers")(std::move(empty)));
  } else {
    // Page, page size and sort come from the request, with "name" as the default sort column.
    const auto state = shell::tableState(ctx.req, "name");
    auto result = svc.page(ctx.core, q, {state.page, state.pageSize, sortOf(state)});
    shell::DataTable t;
    t.key = "customers";
    t.caption = "Clientes";
    t.columns = {{"name", "Nome", false, true, false},
                 {"nif", "NIF", false, true},
                 {"city", "Cidade", false, true},
                 {"phone", "Telefone", false, true},
                 {"email", "Email", false, true, true, false},
                 {"paymentTermsDays", "Prazo", false, true, true, true, "Prazo de pagamento"},
                 {"balance", "Em dívida", true, true}};
    t.total = static_cast<long>(result.total);
    t.state = state;
    // The table's links keep the percent-encoded search, so paging and sorting stay within the
    // matches.
    t.url = q.empty() ? "/clientes" : "/clientes?q=" + web::percentEncode(q);
    t.selectable = true;
    // Cells whose names start with "_" are not columns. They feed the card renderer below.
    for (const auto& c : result.rows) {
      shell::TableRow row;
      row.id = c.id;
      row.href = "/clientes/" + c.id;
      row.cells["name"] = a("/clientes/" + c.id).cls("customers__name").text(c.name);
      row.cells["nif"] = c.nif ? text(*c.nif) : span(kConsumerName).cls("muted");
      row.cells["city"] = text(c.city);
      row.cells["phone"] = text(c.phone.empty() ? "—" : c.phone);
      row.cells["email"] = text(c.email.empty() ? "—" : c.email);
      row.cells["paymentTermsDays"] = text(paymentTermsText(c.paymentTermsDays));
      Node bal = span(balanceText(c.balance));
      // Highlights debt with the same 0.005 threshold as balanceText, so a cell styled as debt
      // never shows the dash.
      bal.clsIf(c.balance > 0.005, "customers__debt");
      row.cells["balance"] = std::move(bal);
      row.cells["_name"] = text(c.name);
      row.cells["_line"] = text(nifText(c.nif) + " · " + c.city);
      row.cells["_balance"] = text(c.balance > 0.005 ? balanceText(c.balance) : "");
      t.rows.push_back(std::move(row));
    }
    // Builds each row's card from the three "_" cells. at() needs them, and the loop above sets
    // them on every row.
    t.card = [](const shell::TableRow& row) {
      Node card = a(row.href).cls("data-card customer-card");
      card.add(div().cls("customer-card__top")(strong()(Node(row.cells.at("_name"))),
                                               span()(Node(row.cells.at("_balance"))).cls("customers__debt")));
      card.add(div()(Node(row.cells.at("_line"))).cls("muted small"));
      return card;
    };
    t.empty = div().cls("empty-state")(h2("Nenhum cliente encontrado"), p("Tente outro nome ou NIF."));
    // The table sits inside the export form, so whatever selection inputs it renders are posted to
    // /clientes/exportar with the CSRF token. hx-boost is off so the CSV answer arrives as an
    // ordinary form response.
    Node exportForm = form().id("clientes-exportar").attr("method", "post").attr("action", "/clientes/exportar").attr("hx-boost", "false")
                          .attr("data-export-form", "")(input("hidden", "_csrf").attr("value", ctx.csrfToken),
                                                        shell::renderDataTable(ctx, t));
    page.add(std::move(exportForm));
  }

  // ?novo=1 opens the new-customer panel on load, for writers only.
  if (writer && ctx.req.queryParam("novo") == "1") {
    FormState s;
    s.values = newValues(ctx);
    page.add(sheet("cliente-painel", "Novo cliente", customerForm(ctx, s), true));
  }
  return shell::layoutPage(ctx, {.title = "Clientes · Nimbora+"}, std::move(page));
}

// Takes every "selecionados" value in posted order and rejects an empty selection with a
// validation error. Each id gets one CSV row from the customer and its statement's outstanding
// balance. A repeated id repeats its row. Errors other than notFound propagate and abort the whole
// export.
web::Response exportSelected(shell::RequestContext& ctx) {
  auto& svc = service(ctx);
  std::vector<std::string> ids;
  for (auto [it, end] = ctx.req.form.equal_range("selecionados"); it != end; ++it) ids.push_back(it->second);
  if (ids.empty()) throw core::AppError("Selecione pelo menos um cliente.", core::codes::validation);
  std::vector<core::CsvRow> rows{{"Nome", "NIF", "País", "Cidade", "Morada", "Telefone", "Email",
                                  "Prazo de pagamento (dias)", "Limite de crédito (Kz)", "Em dívida"}};
  for (const auto& id : ids) {
    Customer c;
    Statement st;
    try {
      c = svc.get(ctx.core, id);
      st = svc.statement(ctx.core, id);
    } catch (const core::AppError& e) {
      if (e.code() != core::codes::notFound) throw;
      continue;  // removed meanwhile, or not this company's
    }
    rows.push_back({c.name, c.nif.value_or(""), c.country, c.city, c.address, c.phone, c.email,
                    std::to_string(c.paymentTermsDays), core::formatAmount(c.creditLimit),
                    core::formatAmount(st.balance.outstanding)});
  }
  return shell::downloadResponse(core::downloadCsv("clientes.csv", rows));
}

namespace {

// ---- Form posts ----

web::Response formAgain(shell::RequestContext& ctx, FormState s, int status = 200) {
  web::Response r = web::Response::html(customerForm(ctx, s).str(), status);
  return r;
}

}  // namespace

// A validation failure returns the form with field errors. A service error returns it with a top
// notice. Success redirects to the customer page with aviso=criado, which customerPage turns into
// a flash message.
web::Response createPost(shell::RequestContext& ctx) {
  FormState s;
  s.values = valuesFromRequest(ctx.req);
  auto customer = checkForm(s.values, s.errors);
  if (!customer) return formAgain(ctx, std::move(s));
  try {
    const auto saved = service(ctx).create(ctx.core, *customer);
    return shell::redirect(ctx, "/clientes/" + saved.id + "?aviso=criado");
  } catch (const core::AppError& e) {
    s.saveError = e.message();
    return formAgain(ctx, std::move(s));
  }
}

// The quick form as a fragment with its own dialog header and close button.
web::Response quickGet(shell::RequestContext& ctx) {
  FormState s;
  s.mode = FormMode::quick;
  s.values = newValues(ctx);
  Node out = div().cls("customer-quick")(
      div().cls("dialog__header")(h2("Novo cliente"), button()(shell::icon("x")).cls("icon-button").attr("type", "button")
                                                          .attr("aria-label", "Fechar").attr("data-dialog-close", "")),
      customerForm(ctx, s));
  return web::Response::html(out.str());
}

// Success answers 204 with no body, so htmx swaps nothing. It fires customerCreated with id, name
// and NIF (JSON null for a consumer), plus a success toast. Failures come back as the quick form
// with errors, the same as in createPost.
web::Response quickPost(shell::RequestContext& ctx) {
  FormState s;
  s.mode = FormMode::quick;
  s.values = valuesFromRequest(ctx.req);
  auto customer = checkForm(s.values, s.errors);
  if (!customer) return formAgain(ctx, std::move(s));
  try {
    const auto saved = service(ctx).create(ctx.core, *customer);
    nlohmann::json detail{{"id", saved.id}, {"name", saved.name},
                          {"nif", saved.nif ? nlohmann::json(*saved.nif) : nlohmann::json(nullptr)}};
    web::Response r = web::Response::html("", 204);
    r.hxTrigger("customerCreated", detail.dump());
    r.hxTrigger("toast", nlohmann::json{{"message", "Cliente criado."}, {"tone", "success"}}.dump());
    return r;
  } catch (const core::AppError& e) {
    s.saveError = e.message();
    return formAgain(ctx, std::move(s));
  }
}

// The patch sets every field from the checked form. An absent NIF and absent notes go as "", an
// absent percentage as 0, and withholds stays optional so the automatic case is kept.
web::Response editPost(shell::RequestContext& ctx) {
  const std::string id = ctx.req.param("id");
  FormState s;
  s.mode = FormMode::edit;
  s.customerId = id;
  s.values = valuesFromRequest(ctx.req);
  auto customer = checkForm(s.values, s.errors);
  if (!customer) return formAgain(ctx, std::move(s));
  CustomerPatch patch;
  patch.name = customer->name;
  patch.nif = customer->nif.value_or("");
  patch.email = customer->email;
  patch.phone = customer->phone;
  patch.address = customer->address;
  patch.city = customer->city;
  patch.country = customer->country;
  patch.paymentTermsDays = customer->paymentTermsDays;
  patch.creditLimit = customer->creditLimit;
  patch.vatWithholdingPct = customer->vatWithholdingPct.value_or(0);
  patch.withholds = customer->withholds;
  patch.notes = customer->notes.value_or("");
  try {
    service(ctx).update(ctx.core, id, patch);
    return shell::redirect(ctx, "/clientes/" + id + "?aviso=atualizado");
  } catch (const core::AppError& e) {
    s.saveError = e.message();
    return formAgain(ctx, std::move(s));
  }
}

// The notice under the NIF while another customer has it (never blocks the form).
web::Response duplicateNotice(shell::RequestContext& ctx) {
  // An empty country counts as "AO", and the NIF is normalized for it the same way checkForm does.
  // The "id" parameter is passed so the lookup can exclude that customer. With no match the answer
  // is empty, which clears the notice box.
  const std::string country = ctx.req.queryParam("country");
  const std::string nif = normalizeNif(ctx.req.queryParam("nif"), normalizeCountry(country.empty() ? "AO" : country));
  auto other = findDuplicateNif(service(ctx), ctx.core, nif, ctx.req.queryParam("id"));
  if (!other) return web::Response::html("");
  Node n = p().cls("notice notice--warning customer-duplicate").attr("role", "status")(
      shell::icon("triangle-alert", "icon--sm"),
      span()(text("Já existe o cliente "), a("/clientes/" + other->id).text(other->name), text(" com este NIF.")));
  return web::Response::html(n.str());
}

namespace {

// ---- Customer page ----

Node notFound(shell::RequestContext& ctx) {
  // "Tentar de novo" links back to the same path.
  return div().cls("page")(div().cls("guard-panel")(
      shell::icon("circle-alert"), h1("Cliente não encontrado"), p("O cliente não existe ou foi removido.").cls("muted"),
      div().cls("actions")(a(ctx.req.path).cls("btn btn--primary").text("Tentar de novo"),
                           a("/clientes").cls("btn").text("Clientes"))));
}

// The document service is optional. When it is not registered the tab shows the empty state and
// count stays 0. Only the first 50 documents are listed, but count receives the service's total,
// so the tab label can exceed the rows shown.
Node documentsTab(shell::RequestContext& ctx, const Customer& c, std::size_t& count) {
  auto* docs = ctx.core.services().find<documents::DocumentService>();
  documents::DocumentPage found;
  if (docs) {
    documents::DocumentFilter filter;
    filter.customerId = c.id;
    found = docs->page(ctx.core, filter, {.page = 0, .pageSize = 50});
  }
  count = found.total;
  if (found.rows.empty()) {
    return div().cls("panel customers__tab-empty")(h3("Sem documentos"), p("Este cliente ainda não tem documentos."));
  }
  Node body = tbody();
  for (const auto& d : found.rows) {
    const auto badge = documents::documentStatusBadge(d.type, d.status);
    // A due date is shown only for payable document types that have one.
    const bool due = documents::payableTypes.contains(d.type);
    body.add(tr().attr("data-href", "/documentos/" + d.id).cls("row--link")(
        td()(a("/documentos/" + d.id).text(d.fullNumber)), td(core::formatDate(d.issueDate)),
        td(due && !d.dueDate.empty() ? core::formatDate(d.dueDate) : "—"),
        td(core::formatMoney(d.total, d.currency)).cls("num"),
        td()(span(std::string(badge.label)).cls("badge badge--dot tone-" + std::string(documents::toneName(badge.tone))))));
  }
  return div().cls("table-wrap")(div().cls("table-scroll")(table().cls("data")(
      thead()(tr()(th("Número"), th("Emissão"), th("Vencimento"), th("Total").cls("num"), th("Estado"))), std::move(body))));
}

// Zero debits and credits show as dashes. A running balance within 0.005 of zero prints as 0, so
// rounding residue does not show as a tiny or negative amount.
Node statementTab(const Statement& st) {
  if (st.entries.empty()) return div().cls("panel customers__tab-empty")(h3("Sem movimentos"));
  auto money = [](double v) { return v == 0 ? std::string("—") : core::formatMoney(v); };
  Node body = tbody();
  for (const auto& e : st.entries) {
    body.add(tr()(td(core::formatDate(e.date)), td()(a("/documentos/" + e.id).text(e.documentNumber)), td(e.description),
                  td(money(e.debit)).cls("num"), td(money(e.credit)).cls("num"),
                  td(core::formatMoney(std::abs(e.balance) < 0.005 ? 0 : e.balance)).cls("num")));
  }
  return div().cls("table-wrap")(div().cls("table-scroll")(table().cls("data").attr("data-statement", "")(
      thead()(tr()(th("Data"), th("Documento"), th("Descrição"), th("Débito").cls("num"), th("Crédito").cls("num"),
                   th("Saldo").cls("num"))),
      std::move(body))));
}

// Empty values show a dash. A credit limit of 0 counts as empty, and a present percentage reads,
// for example, formatPercent(50) followed by " do IVA".
Node dataTab(const Customer& c) {
  auto dash = [](const std::string& s) { return s.empty() ? std::string("—") : s; };
  Node d = dl().cls("facts customer-facts");
  auto row = [&](const char* k, const std::string& v) { d(dt(k), dd(dash(v))); };
  row("Email", c.email);
  row("Telefone", c.phone);
  row("Prazo de pagamento", paymentTermsText(c.paymentTermsDays));
  row("Limite de crédito", c.creditLimit > 0 ? core::formatMoney(c.creditLimit) : "");
  row("Cativação de IVA", c.vatWithholdingPct ? core::formatPercent(*c.vatWithholdingPct) + " do IVA" : "Não cativa");
  row("Cliente desde", c.createdAt.empty() ? "" : core::formatDate(c.createdAt));
  row("Notas", c.notes.value_or(""));
  return d;
}

}  // namespace

// Only notFound becomes the 404 page inside the layout. Any other error propagates. The statement
// is read only after the customer is found.
web::Response customerPage(shell::RequestContext& ctx) {
  const std::string id = ctx.req.param("id");
  Customer c;
  try {
    c = service(ctx).get(ctx.core, id);
  } catch (const core::AppError& e) {
    if (e.code() != core::codes::notFound) throw;
    return shell::layoutPage(ctx, {.title = "Cliente · Nimbora+"}, notFound(ctx), 404);
  }
  const Statement st = service(ctx).statement(ctx.core, id);
  std::size_t docCount = 0;
  Node docs = documentsTab(ctx, c, docCount);

  Node actions = div().cls("actions");
  if (shell::can(ctx, core::perm::customersWrite))
    actions.add(a("/clientes/" + c.id + "?editar=1").cls("btn").attr("data-edit-customer", "")(shell::icon("pencil"), text("Editar ficha")));
  if (shell::can(ctx, core::perm::documentsCreate))
    actions.add(a("/documentos/novo?cliente=" + web::percentEncode(c.id)).cls("btn btn--primary")(shell::icon("plus"), text("Novo documento")));

  std::string line = "NIF " + nifText(c.nif);
  if (const std::string where = joinedAddress(c); !where.empty()) line += " · " + where;

  Node page = div().cls("page customer");
  page.add(a("/clientes").cls("back-link")(shell::icon("chevron-left", "icon--sm"), text("Clientes")));
  page.add(header().cls("customers__header")(div()(h1(c.name), p(line).cls("muted")), std::move(actions)));
  const auto& b = st.balance;
  page.add(section().cls("figures figures--four").attr("aria-label", "Conta corrente")(
      shell::figure("Faturado", core::formatMoney(b.invoiced), "invoiced"),
      shell::figure("Recebido", core::formatMoney(b.paid), "paid"),
      shell::figure("Em dívida", core::formatMoney(b.outstanding), "outstanding", b.outstanding > 0.005 ? "danger" : ""),
      shell::figure("Vencido", core::formatMoney(b.overdue), "overdue", b.overdue > 0.005 ? "danger" : "")));

  // Any value other than "conta" or "dados", including none, selects the documents tab. All three
  // panels are always rendered, and those not selected are hidden.
  std::string tab = ctx.req.queryParam("separador");
  if (tab != "conta" && tab != "dados") tab = "documentos";
  Node tabs = div().cls("tabs").attr("role", "tablist").attr("data-customer-tabs", "");
  Node panels = div();
  const std::pair<std::string, std::string> names[] = {
      {"documentos", "Documentos (" + std::to_string(docCount) + ")"}, {"conta", "Conta corrente"}, {"dados", "Dados"}};
  // The order must match names, because the loop pairs each tab with its panel by index.
  Node contents[] = {std::move(docs), statementTab(st), dataTab(c)};
  for (int i = 0; i < 3; ++i) {
    const bool on = names[i].first == tab;
    tabs.add(a("?separador=" + names[i].first).cls("tab").attr("role", "tab").attr("id", "sep-" + names[i].first)
                 .attr("aria-selected", on ? "true" : "false").attr("aria-controls", "painel-" + names[i].first)
                 .attr("data-tab", names[i].first).text(names[i].second));
    Node panel = div().attr("role", "tabpanel").id("painel-" + names[i].first).attr("aria-labelledby", "sep-" + names[i].first);
    if (!on) panel.attr("hidden", "");
    panel.add(std::move(contents[i]));
    panels.add(std::move(panel));
  }
  page.add(std::move(tabs));
  page.add(std::move(panels));

  // Maps the redirect's aviso from createPost and editPost to its flash message.
  const std::string notice = ctx.req.queryParam("aviso");
  if (notice == "criado") page.add(flash("Cliente criado."));
  if (notice == "atualizado") page.add(flash("Ficha atualizada."));
  // ?editar=1 opens the edit panel filled from the stored customer, for writers only.
  if (ctx.req.queryParam("editar") == "1" && shell::can(ctx, core::perm::customersWrite)) {
    FormState s;
    s.mode = FormMode::edit;
    s.customerId = c.id;
    s.values = valuesOf(c);
    page.add(sheet("cliente-painel", "Editar cliente", customerForm(ctx, s), true));
  }
  return shell::layoutPage(ctx, {.title = c.name + " · Clientes · Nimbora+"}, std::move(page));
}

namespace {

// ---- Global search ----

class CustomerSearch : public shell::SearchSource {
 public:
  std::string group() const override { return "Clientes"; }
  // At most 4 customers appear in the global search.
  size_t limit() const override { return 4; }
  // Gives no hits when the service is not registered or there is no current company. Without a
  // sort the service's default order applies.
  std::vector<shell::SearchHit> search(shell::RequestContext& ctx, const std::string& text) const override {
    auto* svc = ctx.core.services().find<CustomerService>();
    if (!svc || !ctx.core.companyOrNull()) return {};
    // The first matches by name: one page, not every match with its balance.
    auto found = svc->page(ctx.core, text, {0, static_cast<long>(limit()), std::nullopt});
    std::vector<shell::SearchHit> hits;
    for (const auto& c : found.rows) hits.push_back({c.name, c.nif.value_or(""), "/clientes/" + c.id});
    return hits;
  }
};

}  // namespace

// Each call returns a new instance.
std::shared_ptr<const shell::SearchSource> customerSearch() { return std::make_shared<CustomerSearch>(); }

}  // namespace nimbora::customers::ui
