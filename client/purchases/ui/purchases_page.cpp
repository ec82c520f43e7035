// The purchases screen: filters in the address (supplier, state, dates), the list paged by the
// purchase service, and the panel "Nova compra" whose form the server renders again for each
// added line or refusal, so it works the same with or without scripts.
#include "client/purchases/ui/purchases_page.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "client/companies/company.hpp"
#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/format.hpp"
#include "client/core/jsnumber.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/documents/engine.hpp"
#include "client/documents/rules.hpp"
#include "client/documents/series.hpp"
#include "client/products/items.hpp"
#include "client/purchases/purchases.hpp"
#include "client/shell/data_table.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"
#include "client/shell/pages.hpp"
#include "client/suppliers/suppliers.hpp"
#include "client/web/html.hpp"

namespace nimbora::purchases::ui {

using namespace web::html;

namespace {

// Upper bound on the lines of one purchase. valuesFrom scans at most this many indices, and the
// "linha" action stops adding at it. For example, a lineCount of 250 reads only l0_ to l99_.
constexpr int kMaxLines = 100;

// Either permission is enough. purchasesPage checks this before offering "Nova compra" or opening
// the form, and detailPanel checks it before showing the payment and voiding forms.
bool mayRegister(const shell::RequestContext& ctx) {
  return shell::can(ctx, core::perm::itemsWrite) || shell::can(ctx, core::perm::documentsCreate);
}

// The list's address, rebuilt by shell::listAddress from the request using these parameter names.
// It is the base for the row links, the retry link and the action links that add abrir=, nova= or
// servicos=.
std::string listAddress(const web::Request& req) {
  return shell::listAddress("/compras", req, {"fornecedor", "estado", "de", "ate", "pagina", "linhas", "ordem", "dir"});
}

using shell::withParam;

// Both the label and the colour class come from the status. A status whose tone is T gets the
// classes "badge tone-T".
Node statusBadge(PurchaseStatus s) {
  return span(std::string(statusLabel(s))).cls("badge tone-" + std::string(statusTone(s)));
}

// ---- The new-purchase form ----

struct LineValues {
  // Kept as typed text, so a refused or redrawn form comes back exactly as entered. A new line
  // starts with quantity 1, price 0 and rate 14.
  std::string itemId, description, quantity = "1", unitPrice = "0", taxRate = "14";
};

// Starts with one blank line, so a fresh form has a row to type into.
struct FormValues {
  std::string supplierId, reference, issueDate, dueDate, notes;
  std::vector<LineValues> lines{LineValues{}};
};

// The issue date is today as an Angola date, and the due date is 30 days later. Choosing a
// supplier later replaces the due date with one taken from its payment terms.
FormValues freshValues(const shell::RequestContext& ctx) {
  FormValues v;
  v.issueDate = core::angolaDate(ctx.core.now());
  v.dueDate = core::angolaDate(ctx.core.now() + std::chrono::days(30));
  return v;
}

// Line fields are posted as l<i>_<field>. A missing or unparsable lineCount counts as 1, and the
// count is clamped to 1..kMaxLines. An index without a description field is skipped. For example,
// lineCount 3 with only l0_ and l2_ present gives two lines.
FormValues valuesFrom(const web::Request& req) {
  FormValues v;
  v.supplierId = req.formValue("supplierId");
  v.reference = req.formValue("reference");
  v.issueDate = req.formValue("issueDate");
  v.dueDate = req.formValue("dueDate");
  v.notes = req.formValue("notes");
  v.lines.clear();
  const auto count = core::parseNumber(req.formValue("lineCount")).value_or(1);
  for (int i = 0; i < std::clamp(static_cast<int>(count), 1, kMaxLines); ++i) {
    const std::string n = "l" + std::to_string(i) + "_";
    if (!req.hasForm(n + "description")) continue;  // removed
    v.lines.push_back({req.formValue(n + "itemId"), req.formValue(n + "description"), req.formValue(n + "quantity"),
                       req.formValue(n + "unitPrice"), req.formValue(n + "taxRate")});
  }
  // Keeps the rule that a form has at least one line, even when every index was missing.
  if (v.lines.empty()) v.lines.emplace_back();
  return v;
}

// Typed numbers; what is not a number stays NaN and the service refuses it with its message.
double number(const std::string& typed) { return core::parseNumber(typed).value_or(std::nan("")); }

// Turns the typed form into the service's input. Blank notes and an empty item id stay unset, and
// each number goes through number(), so checking the values is left to the service.
NewPurchase purchaseOf(const FormValues& v) {
  NewPurchase p;
  p.supplierId = v.supplierId;
  p.reference = v.reference;
  p.issueDate = v.issueDate;
  p.dueDate = v.dueDate;
  // Whitespace-only notes are treated as no notes.
  if (!core::isBlank(v.notes)) p.notes = v.notes;
  for (const auto& l : v.lines) {
    PurchaseLine line;
    // An empty item id is the "Sem stock" choice. The line is stored without a product, which the
    // form's hint calls an expense.
    if (!l.itemId.empty()) line.itemId = l.itemId;
    line.description = l.description;
    line.quantity = number(l.quantity);
    line.unitPrice = number(l.unitPrice);
    line.taxRate = number(l.taxRate);
    p.lines.push_back(std::move(line));
  }
  return p;
}

// What the form's selects offer. It is built once per request by choicesFor.
struct Choices {
  std::vector<suppliers::Supplier> suppliers;  // active ones
  std::vector<products::Item> products;        // active physical ones
  // The values offered in each line's IVA select, as numbers.
  std::vector<double> rates;
  std::vector<companies::TaxRate> taxRates;  // the company's, for a product's rate
};

// Keeps only active suppliers and active items of kind product. The rates come from the tenant's
// tax rates. When there is no tenant, or it has no rates, they come from
// companies::defaultTaxRates() instead. In that case taxRates stays empty, so choosing a product
// cannot set a line's rate.
Choices choicesFor(shell::RequestContext& ctx) {
  Choices c;
  for (auto& s : ctx.core.services().get<suppliers::SupplierService>().list(ctx.core))
    if (s.active) c.suppliers.push_back(std::move(s));
  for (auto& i : ctx.core.services().get<products::ItemService>().list(ctx.core))
    if (i.active && i.kind == products::ItemKind::product) c.products.push_back(std::move(i));
  // ctx.tenant() may be null. The form then falls back to the default rates.
  if (const auto* t = ctx.tenant()) c.taxRates = t->tax.taxRates;
  for (const auto& r : c.taxRates) c.rates.push_back(r.rate);
  if (c.rates.empty())
    for (const auto& r : companies::defaultTaxRates()) c.rates.push_back(r.rate);
  return c;
}

// Gives the control an id and points the label's for= at it, so clicking the label focuses the
// control.
Node field(const std::string& id, const std::string& labelText, Node control) {
  control.attr("id", id);
  return div().cls("field")(label(labelText).attr("for", id), std::move(control));
}

// The supplier's newest purchase that is not void (the list comes newest first).
std::optional<Purchase> lastPurchaseOf(shell::RequestContext& ctx, const std::string& supplierId) {
  // No supplier is chosen yet, so there is nothing to look up.
  if (supplierId.empty()) return std::nullopt;
  for (auto& p : ctx.core.services().get<PurchaseService>().list(ctx.core, {.supplierId = supplierId})) {
    // Returns the first purchase that is not void, in the order the service returns them.
    if (p.status != PurchaseStatus::void_) return std::move(p);
  }
  return std::nullopt;
}

// The regions a change of a typed value redraws (out of band, so that typing keeps its focus):
// each line's total, the due date's remark, the totals and the footer with "Falta:".
Node oobIf(Node n, bool oob) {
  // hx-swap-oob makes the element replace the one with the same id wherever it is on the page, not
  // the request's target.
  if (oob) n.attr("hx-swap-oob", "true");
  return n;
}

// For display only: a value that is not a number, or not finite, shows as 0. The totals can then
// be drawn mid-typing; for example, "abc" × 5 shows 0.
double shownNumber(const std::string& typed) {
  const double v = number(typed);
  return std::isfinite(v) ? v : 0;
}

// Quantity × unit price, rounded by roundMoney, without tax. For example, 3 × 2.5 gives 7.5. The
// id pc-l<i>-total is how the out-of-band answer finds this line's cell.
Node lineTotal(std::size_t i, const LineValues& l, bool oob) {
  const double total = documents::roundMoney(shownNumber(l.quantity) * shownNumber(l.unitPrice));
  // A span, not the cell: a table cell out of its table does not survive the answer's parsing.
  return oobIf(span(core::formatMoney(total)).id("pc-l" + std::to_string(i) + "-total"), oob);
}

// Warns only when both dates are valid ISO dates and the due date is earlier. YYYY-MM-DD strings
// sort in date order, so the string comparison works. Otherwise the div stays empty but present,
// so an out-of-band redraw clears an earlier warning.
Node dueRemark(const FormValues& v, bool oob) {
  Node n = div().id("pc-due-remark").attr("aria-live", "polite");
  if (documents::isIsoDate(v.issueDate) && documents::isIsoDate(v.dueDate) && v.dueDate < v.issueDate) {
    n.cls("field-error").text("Anterior à data.");
  }
  return oobIf(std::move(n), oob);
}

// Only quantity, price and rate feed purchaseTotals. Item and description do not affect the
// totals, so they are left empty here.
Node totalsBox(const FormValues& v, bool oob) {
  std::vector<PurchaseLine> lines;
  for (const auto& l : v.lines) {
    PurchaseLine line;
    line.quantity = shownNumber(l.quantity);
    line.unitPrice = shownNumber(l.unitPrice);
    line.taxRate = shownNumber(l.taxRate);
    lines.push_back(line);
  }
  const auto t = purchaseTotals(lines);
  return oobIf(dl().id("pc-totais").cls("facts purchase-totals").attr("aria-live", "polite")(
                   dt("Base"), dd(core::formatMoney(t.net)), dt("IVA suportado"), dd(core::formatMoney(t.tax)),
                   dt("Total"), dd(core::formatMoney(t.total))),
               oob);
}

// Both the "Falta:" text and the save button are judged on purchaseOf(v), so a typed value that is
// not a number counts the same way it will on saving. Save stays disabled until readyToSave
// accepts the input.
Node formFooter(const FormValues& v, bool oob) {
  const auto input = purchaseOf(v);
  const std::string missing = missingText(missingBeforeSave(input));
  // The value "registar" matches none of registerPost's actions, so it falls through to create.
  Node save = button("Registar compra").cls("btn btn--primary").attr("type", "submit").attr("name", "acao")
                  .attr("value", "registar").flag("disabled", !readyToSave(input));
  save.attr("data-loading-text", "A registar…");
  Node footer = div().id("pc-rodape").cls("sheet__footer");
  footer.add(p(missing).id("pc-falta").cls("small muted").attr("aria-live", "polite"));
  footer(button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""), std::move(save));
  return oobIf(std::move(footer), oob);
}

// Choosing a supplier or a product, or a button, draws the form again; these stop a redraw of
// the totals still on its way from landing on top of it.
Node& redrawsForm(Node& n) {
  return n.attr("hx-post", "/compras/registar").attr("hx-target", "closest form").attr("hx-swap", "outerHTML")
      .attr("hx-sync", "closest form:replace");
}

// One markup serves both the full page, inside sheet(), and every htmx answer from registerPost.
// The plain method and action let the submit buttons post their acao without scripts. With htmx,
// the answer replaces the form itself.
Node purchaseForm(shell::RequestContext& ctx, const FormValues& v, const Choices& c, const std::string& error) {
  Node f = form().cls("customer-form").attr("method", "post").attr("action", "/compras/registar");
  f.attr("hx-post", "/compras/registar").attr("hx-target", "this").attr("hx-swap", "outerHTML");
  f.attr("novalidate", "").attr("data-purchase-form", "");
  // lineCount tells valuesFrom how many l<i>_ indices to read back.
  f.add(input("hidden", "_csrf").attr("value", ctx.csrfToken));
  f.add(input("hidden", "lineCount").attr("value", std::to_string(v.lines.size())));

  Node body = div().cls("sheet__body customer-form__body");
  // Typing redraws the totals and what is missing; the last change waits for a request on its way.
  body.attr("hx-post", "/compras/registar").attr("hx-trigger", "input delay:250ms").attr("hx-include", "closest form")
      .attr("hx-vals", R"({"acao":"resumo"})").attr("hx-swap", "none").attr("hx-sync", "closest form:queue last");
  body.add(p("Registe uma fatura recebida de um fornecedor.").cls("muted"));
  if (!error.empty()) {
    body.add(div().cls("notice notice--danger").attr("role", "alert")(shell::icon("circle-alert", "icon--sm"),
                                                                         span(error)));
  }
  Node supplier = select().attr("name", "supplierId").attr("required", "");
  // Choosing a supplier sets the due date from its payment terms.
  redrawsForm(supplier).attr("hx-trigger", "change").attr("hx-vals", R"({"acao":"fornecedor"})");
  supplier.add(option("Escolha o fornecedor").attr("value", ""));
  for (const auto& s : c.suppliers) {
    supplier.add(option(s.name + " · " + s.nif).attr("value", s.id).flag("selected", s.id == v.supplierId));
  }
  body.add(field("pc-supplier", "Fornecedor *", std::move(supplier)));
  // The offer to copy shows only while every description is blank, so copying never throws away
  // lines already typed. Each render with a supplier chosen queries that supplier's purchases.
  const bool noDescriptions =
      std::all_of(v.lines.begin(), v.lines.end(), [](const LineValues& l) { return core::isBlank(l.description); });
  if (noDescriptions) {
    if (const auto last = lastPurchaseOf(ctx, v.supplierId)) {
      // Picks the singular or plural word by the line count, e.g. "(1 linha)" or "(3 linhas)".
      const auto n = last->lines.size();
      body.add(div().cls("notice notice--info")(
          span("Última compra a este fornecedor: " + last->reference + " (" + std::to_string(n) +
               (n == 1 ? " linha" : " linhas") + ")."),
          button("Copiar as linhas").cls("btn btn--sm").attr("type", "submit").attr("name", "acao")
              .attr("value", "copiar")));
    }
  }
  body.add(field("pc-reference", "Número do documento do fornecedor *",
                 input("text", "reference").attr("value", v.reference).attr("autocomplete", "off")));
  body.add(div().cls("form-grid")(
      field("pc-date", "Data", input("date", "issueDate").attr("value", v.issueDate)),
      div()(field("pc-due", "Vencimento",
                  input("date", "dueDate").attr("value", v.dueDate).attr("aria-describedby", "pc-due-remark")),
            dueRemark(v, false))));
  // Shown when there is no active product to choose, explaining why the product column offers only
  // "Sem stock".
  if (c.products.empty()) {
    body.add(p("Para a compra dar entrada no stock, registe primeiro os produtos em Produtos e escolha-os na coluna "
               "«Produto (stock)». Sem artigo, a compra fica registada como despesa.")
                 .cls("hint"));
  }

  Node rows = tbody();
  // Lines are numbered 0.. in their current order on each render. After a removal, the later lines
  // take lower indices on the next post.
  for (std::size_t i = 0; i < v.lines.size(); ++i) {
    const auto& l = v.lines[i];
    const std::string n = "l" + std::to_string(i) + "_";
    const std::string k = std::to_string(i + 1);
    Node item = select().attr("name", n + "itemId").attr("aria-label", "Produto (stock), linha " + k);
    // Choosing a product fills the line from it and from its last purchase.
    redrawsForm(item).attr("hx-trigger", "change")
        .attr("hx-vals", R"({"acao":"produto","linha":")" + std::to_string(i) + R"("})");
    item.add(option("Sem stock").attr("value", ""));
    for (const auto& p : c.products) {
      item.add(option(p.code + " · " + p.name).attr("value", p.id).flag("selected", p.id == l.itemId));
    }
    Node rate = select().attr("name", n + "taxRate").attr("aria-label", "IVA, linha " + k);
    // Options are matched by text. jsNumberText(r) is compared with the line's typed rate, so rate
    // 14 gives "14" and matches the default. A rate of 0 is labelled "Isento". If the typed rate
    // is not among the rates, no option is marked selected.
    for (double r : c.rates) {
      const std::string value = core::jsNumberText(r);
      rate.add(option(r == 0 ? "Isento" : value + "%").attr("value", value).flag("selected", value == l.taxRate));
    }
    // A plain button, so that Enter in a field never removes a line.
    Node remove = button()(shell::icon("trash-2")).cls("icon-button").attr("type", "button")
                      .attr("aria-label", "Remover linha " + k).attr("title", "Remover linha")
                      .flag("disabled", v.lines.size() == 1);
    // The action "remover-<i>" is read by registerPost, which parses the index after the
    // 8-character prefix.
    redrawsForm(remove).attr("hx-vals", R"({"acao":"remover-)" + std::to_string(i) + R"("})");
    rows.add(tr()(td()(std::move(item)),
                  td()(input("text", n + "description").attr("value", l.description)
                           .attr("placeholder", "Descrição do bem ou serviço").attr("aria-label", "Descrição, linha " + k)),
                  td()(input("text", n + "quantity").attr("value", l.quantity).attr("inputmode", "decimal")
                           .attr("aria-label", "Qtd., linha " + k)),
                  td()(input("text", n + "unitPrice").attr("value", l.unitPrice).attr("inputmode", "decimal")
                           .attr("aria-label", "Preço unit., linha " + k)),
                  td()(std::move(rate)), td().cls("num")(lineTotal(i, l, false)), td()(std::move(remove))));
  }
  body.add(table().cls("purchase-lines")(
      thead()(tr()(th("Produto (stock)"), th("Descrição"), th("Qtd."), th("Preço unit."), th("IVA"), th("Total"),
                   th()(span("Remover linha").cls("sr-only")))),
      std::move(rows)));
  // Submits with acao "linha", which adds a blank line up to kMaxLines.
  body.add(button()(shell::icon("plus"), text("Adicionar linha")).cls("btn btn--sm").attr("type", "submit")
               .attr("name", "acao").attr("value", "linha"));
  body.add(field("pc-notes", "Notas", textarea(v.notes).attr("name", "notes").attr("rows", "2")));
  body.add(totalsBox(v, false));
  f.add(std::move(body));
  f.add(formFooter(v, false));
  return f;
}

// Wraps the form in a dialog marked to open on load, so the page opens with the panel showing when
// nova=1.
Node sheet(Node formNode) {
  Node d = el("dialog").id("compra-painel").cls("sheet").attr("aria-labelledby", "compra-painel-titulo");
  d.attr("data-customer-sheet", "").attr("data-autoopen", "");
  d(div().cls("sheet__header")(h2("Nova compra").id("compra-painel-titulo"),
                               button()(shell::icon("x")).cls("icon-button").attr("type", "button")
                                   .attr("aria-label", "Fechar").attr("data-dialog-close", "")),
    std::move(formNode));
  return d;
}

// ---- The list ----

PurchaseFilter filterOf(const web::Request& req) {
  // Empty query parameters leave the filter's fields unset. The state goes through statusFromCode.
  PurchaseFilter f;
  if (auto s = req.queryParam("fornecedor"); !s.empty()) f.supplierId = s;
  f.status = statusFromCode(req.queryParam("estado"));
  if (auto d = req.queryParam("de"); !d.empty()) f.from = d;
  if (auto d = req.queryParam("ate"); !d.empty()) f.to = d;
  return f;
}

Node filters(const web::Request& req, const std::vector<suppliers::Supplier>& all) {
  Node f = form().cls("filter-bar").attr("method", "get").attr("action", "/compras");
  Node supplier = select().attr("name", "fornecedor").id("compras-fornecedor");
  supplier.add(option("Todos os fornecedores").attr("value", ""));
  for (const auto& s : all) {
    supplier.add(option(s.name).attr("value", s.id).flag("selected", s.id == req.queryParam("fornecedor")));
  }
  Node state = select().attr("name", "estado").id("compras-estado");
  state.add(option("Todos os estados").attr("value", ""));
  // Four states are offered. The selected one is found by comparing its code with the estado
  // parameter.
  for (auto s : {PurchaseStatus::pending, PurchaseStatus::overdue, PurchaseStatus::paid, PurchaseStatus::void_}) {
    const std::string code(statusCode(s));
    state.add(option(std::string(statusLabel(s))).attr("value", code).flag("selected", code == req.queryParam("estado")));
  }
  f(div().cls("field field--wide")(label("Fornecedor").attr("for", "compras-fornecedor"), std::move(supplier)),
    div().cls("field")(label("Estado").attr("for", "compras-estado"), std::move(state)),
    div().cls("field")(label("Data inicial").attr("for", "compras-de"),
                       input("date", "de").id("compras-de").attr("value", req.queryParam("de"))),
    div().cls("field")(label("Data final").attr("for", "compras-ate"),
                       input("date", "ate").id("compras-ate").attr("value", req.queryParam("ate"))),
    button("Filtrar").cls("btn").attr("type", "submit"));
  return f;
}

// Lists one page of purchases in a shell::DataTable. A failure from the service shows an alert
// with a retry link instead. An empty result shows one of two messages, chosen by whether any
// filter is set.
Node listRegion(shell::RequestContext& ctx) {
  Node region = div().id("compras-lista");
  const auto filter = filterOf(ctx.req);
  const bool filtered = filter.supplierId || filter.status || filter.from || filter.to;
  shell::DataTable t;
  t.key = "purchases";
  t.caption = "Compras";
  // issueDate is the default sort key when the request names none.
  t.state = shell::tableState(ctx.req, "issueDate", true);
  t.url = listAddress(ctx.req);
  t.columns = {{"issueDate", "Data", false, true},
               {"reference", "Documento", false, true, false},
               {"supplierName", "Fornecedor", false, true},
               {"dueDate", "Vencimento", false, true},
               {"tax", "IVA", true, true, true, true, "IVA suportado"},
               {"total", "Total", true, true},
               {"status", "Estado", false, true}};
  core::Page<Purchase> page;
  try {
    // The filter, sort and paging all come from the request, so the service returns only the rows
    // of the current page.
    page = ctx.core.services().get<PurchaseService>().page(ctx.core, filter, {t.state.sort, t.state.descending},
                                                           {t.state.page, t.state.pageSize});
  } catch (const core::AppError& e) {
    region.add(div().cls("panel").attr("role", "alert")(shell::icon("circle-alert"), p(e.message()),
                                                       a(listAddress(ctx.req)).cls("btn")(shell::icon("refresh-cw"),
                                                                                         text("Tentar de novo"))));
    return region;
  }
  // With no purchases, the filtered case offers a link to /compras without parameters, which
  // clears every filter.
  if (page.total == 0) {
    Node empty = filtered ? div().cls("empty-state")(h2("Nenhuma compra corresponde aos filtros"),
                                                     p("Altere ou limpe os filtros."),
                                                     a("/compras").cls("btn").text("Limpar filtros"))
                          : div().cls("empty-state")(shell::icon("truck", "icon--lg"), h2("Sem compras registadas"),
                                                     p("Comece por registar a primeira fatura recebida de um fornecedor."));
    region.add(div().cls("panel")(std::move(empty)));
    return region;
  }
  // The full count across all pages, used for paging rather than for the rows shown.
  t.total = static_cast<long>(page.total);
  for (const auto& p : page.rows) {
    shell::TableRow row;
    row.id = p.id;
    // The row opens the detail panel through abrir=<id>. The id is percent-encoded, and the list's
    // filters and paging are kept.
    row.href = withParam(listAddress(ctx.req), "abrir=" + web::percentEncode(p.id));
    row.cells["issueDate"] = text(core::formatDate(p.issueDate));
    row.cells["reference"] = a(row.href).text(p.reference);
    row.cells["supplierName"] = text(p.supplierName);
    row.cells["dueDate"] = text(core::formatDate(p.dueDate));
    row.cells["tax"] = text(core::formatMoney(p.tax));
    row.cells["total"] = text(core::formatMoney(p.total));
    row.cells["status"] = statusBadge(p.status);
    // The "_card" cell holds the card view's content. t.card wraps it in the row's link.
    row.cells["_card"] = fragment(div().cls("customer-card__top")(strong(p.reference), statusBadge(p.status)),
                                  div(p.supplierName).cls("muted small"),
                                  div(core::formatDate(p.issueDate) + " · " + core::formatMoney(p.total)).cls("small"));
    t.rows.push_back(std::move(row));
  }
  t.card = [](const shell::TableRow& row) {
    Node card = a(row.href).cls("data-card customer-card");
    // Copies the node, because the row is const.
    card.add(Node(row.cells.at("_card")));
    return card;
  };
  region.add(shell::renderDataTable(ctx, t));
  return region;
}

// ---- The purchase's panel, with its payment and voiding ----

Node detailPanel(shell::RequestContext& ctx, const Purchase& pu, const std::string& error) {
  // Shows a purchase's facts, lines and totals. Writers also get payment and voiding forms, but
  // only while the purchase is pending or overdue. Those forms target #compra-detalhe-area, so a
  // refusal from panelAction replaces this whole panel with the message in it.
  Node d = el("dialog").id("compra-detalhe").cls("sheet").attr("aria-labelledby", "compra-detalhe-titulo");
  d.attr("data-customer-sheet", "").attr("data-autoopen", "");
  d.add(div().cls("sheet__header")(
      div()(h2(pu.reference).id("compra-detalhe-titulo"), p(pu.supplierName).cls("muted")),
      button()(shell::icon("x")).cls("icon-button").attr("type", "button").attr("aria-label", "Fechar")
          .attr("data-dialog-close", "")));
  Node body = div().cls("sheet__body");
  if (!error.empty()) {
    body.add(div().cls("notice notice--danger").attr("role", "alert")(shell::icon("circle-alert", "icon--sm"),
                                                                         span(error)));
  }
  body.add(div()(statusBadge(pu.status), text(" NIF " + pu.supplierNif)));
  // A void purchase with no stored reason shows an empty reason.
  if (pu.status == PurchaseStatus::void_) body.add(p("Compra anulada. Motivo: " + pu.voidReason.value_or("")));
  Node facts = dl().cls("facts");
  facts(dt("Data"), dd(core::formatDate(pu.issueDate)), dt("Vencimento"), dd(core::formatDate(pu.dueDate)));
  // The payment method shows empty when none is stored.
  if (pu.paidAt) facts(dt("Paga em"), dd(core::formatDate(*pu.paidAt) + " · " + pu.paymentMethod.value_or("")));
  if (pu.notes) facts(dt("Notas"), dd(*pu.notes));
  body.add(std::move(facts));
  Node rows = tbody();
  for (const auto& l : pu.lines) {
    rows.add(tr()(td(l.description), td(core::jsNumberText(l.quantity)), td(core::formatMoney(l.unitPrice)),
                  td(core::jsNumberText(l.taxRate) + "%")));
  }
  body.add(table().cls("purchase-lines")(thead()(tr()(th("Descrição"), th("Qtd."), th("Preço"), th("IVA"))),
                                         std::move(rows)));
  body.add(dl().cls("facts")(dt("Base"), dd(core::formatMoney(pu.net)), dt("IVA suportado"),
                             dd(core::formatMoney(pu.tax)), dt("Total"), dd(core::formatMoney(pu.total))));
  d.add(std::move(body));
  if (mayRegister(ctx) && (pu.status == PurchaseStatus::pending || pu.status == PurchaseStatus::overdue)) {
    // Builds a form posting to path, with the CSRF token and the purchase id that panelAction
    // reads back.
    auto action = [&](const std::string& path) {
      Node f = form().attr("method", "post").attr("action", path).attr("hx-post", path)
                   .attr("hx-target", "#compra-detalhe-area").attr("hx-swap", "outerHTML");
      f(input("hidden", "_csrf").attr("value", ctx.csrfToken), input("hidden", "id").attr("value", pu.id));
      return f;
    };
    Node method = select().attr("name", "method");
    // Each payment method is both the option's label and its value, so payPost receives the
    // label's text.
    for (const auto& m : paymentMethods()) method.add(option(m).attr("value", m));
    Node pay = action("/compras/pagar");
    pay(h3("Registar pagamento"), field("cd-method", "Forma de pagamento", std::move(method)),
            button("Confirmar pagamento").cls("btn btn--primary").attr("type", "submit"));
    Node cancel = action("/compras/anular");
    cancel(h3("Anular compra"), p("A compra deixa de contar para o IVA suportado e para os valores a pagar."),
               field("cd-reason", "Motivo da anulação", textarea("").attr("name", "reason").attr("rows", "2")),
               p("Mínimo de 5 caracteres. Fica registado no documento.").cls("hint"),
               button("Anular compra").cls("btn btn--danger").attr("type", "submit"));
    d.add(div().cls("sheet__footer purchase-actions")(std::move(pay), std::move(cancel)));
  }
  // Swapped whole, so that the panel's script finds the new dialog inside and opens it again.
  return div().id("compra-detalhe-area")(std::move(d));
}

// ---- The foreign-services file ----

std::string portalAddress(shell::RequestContext& ctx) {
  // The configured portal address, or the built-in one when the setting is empty.
  const std::string& configured = ctx.settings().agtPortalUrl;
  return configured.empty() ? "https://portaldocontribuinte.minfin.gov.ao" : configured;
}

Node foreignServicesDialog(shell::RequestContext& ctx) {
  // previousMonth gives a (from, to) pair of date strings, used to prefill the date fields.
  const auto [from, to] = previousMonth(core::angolaDate(ctx.core.now()));
  Node d = el("dialog").id("servicos-estrangeiro").cls("dialog").attr("aria-labelledby", "servicos-estrangeiro-titulo");
  d.attr("aria-describedby", "servicos-estrangeiro-descricao").attr("data-stock-dialog", "").attr("data-autoopen", "");
  // Fetched by the script, which saves the file and says how many lines it holds.
  Node f = form().attr("method", "get").attr("action", "/compras/servicos-estrangeiro").attr("hx-boost", "false");
  f.attr("data-inventory-file", "").attr("data-done-message", "{n} linha(s) descarregadas.");
  f(div().cls("dialog__body")(
        p("Enquanto a AGT não publica o serviço próprio, entregue este ficheiro no Portal do Contribuinte (" +
          portalAddress(ctx) +
          "). O formato oficial ainda não foi publicado: o ficheiro tem todos os dados, em CSV, para copiar ou anexar.")
            .id("servicos-estrangeiro-descricao"),
        p("Inclui as linhas sem produto de stock (serviços) das compras a fornecedores com país diferente de Angola.")
            .cls("small muted"),
        div().cls("form-grid")(field("se-from", "De", input("date", "de").attr("value", from).attr("required", "")),
                               field("se-to", "Até", input("date", "ate").attr("value", to).attr("required", "")))),
    div().cls("dialog__footer")(
        button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""),
        button("Descarregar").cls("btn btn--primary").attr("type", "submit")));
  d(div().cls("dialog__header")(h2("Serviços adquiridos no estrangeiro").id("servicos-estrangeiro-titulo"),
                                button()(shell::icon("x")).cls("icon-button").attr("type", "button")
                                    .attr("aria-label", "Fechar").attr("data-dialog-close", "")),
    std::move(f));
  return d;
}

// ---- Invoices suppliers reported to AGT ----

// Reading them and deciding on them goes through AGT's service, which needs the platform's
// credentials and the company's key; the local store has none of those and holds no invoice.
Node receivedSection(shell::RequestContext& ctx, const std::string& from, const std::string& to,
                     const std::string& error) {
  // The form posts to receivedSyncPost, whose answer replaces this whole section (#compras-agt).
  Node f = form().cls("filter-bar").attr("method", "post").attr("action", "/compras/agt/ler");
  f.attr("hx-post", "/compras/agt/ler").attr("hx-target", "#compras-agt").attr("hx-swap", "outerHTML");
  f(input("hidden", "_csrf").attr("value", ctx.csrfToken),
    div().cls("field")(label("De").attr("for", "compras-agt-de"), input("date", "de").id("compras-agt-de").attr("value", from)),
    div().cls("field")(label("Até").attr("for", "compras-agt-ate"), input("date", "ate").id("compras-agt-ate").attr("value", to)),
    button()(shell::icon("refresh-cw"), text("Ler da AGT")).cls("btn").attr("type", "submit")
        .attr("data-loading-text", "A ler…"));
  Node section = el("section").id("compras-agt").cls("panel received-invoices").attr("aria-labelledby", "compras-agt-titulo");
  section(header().cls("panel__header")(div()(
              h2("Faturas recebidas na AGT").id("compras-agt-titulo"),
              p("As faturas que os fornecedores comunicaram à AGT em nome da empresa. Confirme as verdadeiras (e diga se o "
                "IVA é dedutível) e rejeite as que não reconhece. Também pode fazê-lo no Portal do Contribuinte.")
                  .cls("small muted"))));
  Node body = div().cls("panel__body");
  body.add(std::move(f));
  if (!error.empty()) {
    body.add(div().cls("notice notice--danger").attr("role", "alert")(shell::icon("circle-alert", "icon--sm"),
                                                                         span(error)));
  }
  // The section shows this note after the form on every render, with or without an error.
  body.add(p("Ainda não há faturas recebidas lidas da AGT.").cls("empty-note muted"));
  return section(std::move(body));
}

// Defaults the range to previousMonth(today).first through today.
Node receivedSection(shell::RequestContext& ctx) {
  const std::string today = core::angolaDate(ctx.core.now());
  return receivedSection(ctx, previousMonth(today).first, today, "");
}

// Runs the change; on success back to the list with its notice, else the panel with the message.
template <class F>
web::Response panelAction(shell::RequestContext& ctx, const char* notice, F&& change) {
  // Runs the change on the id posted in the form. On an AppError, the purchase is fetched again
  // and the panel is redrawn with the message. If that fetch fails too, the answer is a 404. On
  // success, the notice goes into aviso=, which purchasesPage turns into a flash message.
  auto& svc = ctx.core.services().get<PurchaseService>();
  const std::string id = ctx.req.formValue("id");
  try {
    change(svc, id);
  } catch (const core::AppError& e) {
    try {
      return web::Response::html(detailPanel(ctx, svc.get(ctx.core, id), e.message()).str());
    } catch (const core::AppError& gone) {
      return web::Response::error(404, gone.message());
    }
  }
  return shell::redirect(ctx, std::string("/compras?aviso=") + notice);
}

}  // namespace

web::Response purchasesPage(shell::RequestContext& ctx) {
  // If the supplier list fails, all stays empty. anyActive is then false, so writers see a
  // disabled "Nova compra" and the warning to create a supplier.
  const bool writer = mayRegister(ctx);
  std::vector<suppliers::Supplier> all;
  try {
    all = ctx.core.services().get<suppliers::SupplierService>().list(ctx.core);
  } catch (const core::AppError&) {
    // The list below shows the failure with its retry.
  }
  const bool anyActive = std::any_of(all.begin(), all.end(), [](const auto& s) { return s.active; });

  Node actions = div().cls("actions")(
      a(withParam(listAddress(ctx.req), "servicos=1")).cls("btn")(shell::icon("download"),
                                                                  text("Serviços do estrangeiro (ficheiro)")),
      a("/fornecedores").cls("btn").text("Fornecedores"));
  if (writer) {
    if (anyActive) {
      actions.add(a(withParam(listAddress(ctx.req), "nova=1")).cls("btn btn--primary").attr("data-new-purchase", "")(
          shell::icon("plus"), text("Nova compra")));
    } else {
      actions.add(button()(shell::icon("plus"), text("Nova compra")).cls("btn btn--primary").attr("type", "button")
                      .attr("disabled", ""));
    }
  }
  Node page = div().cls("page customers purchases");
  page.add(header().cls("customers__header")(
      div()(h1("Compras"), p("Registo de faturas recebidas de fornecedores.").cls("muted")), std::move(actions)));
  if (writer && !anyActive) {
    page.add(p("Crie pelo menos um fornecedor ativo antes de registar compras.").cls("notice notice--warning"));
  }
  page.add(filters(ctx.req, all));
  page.add(listRegion(ctx));
  page.add(receivedSection(ctx));
  // Only these aviso keys produce a message. Any other value adds nothing.
  static const std::pair<const char*, const char*> kNotices[] = {
      {"registada", "Compra registada."}, {"paga", "Pagamento registado."}, {"anulada", "Compra anulada."}};
  for (const auto& [key, message] : kNotices) {
    if (ctx.req.queryParam("aviso") == key) page.add(div().attr("hidden", "").attr("data-customer-flash", message));
  }
  // A valid abrir= renders the detail panel, marked to open on load.
  if (const std::string id = ctx.req.queryParam("abrir"); !id.empty()) {
    try {
      page.add(detailPanel(ctx, ctx.core.services().get<PurchaseService>().get(ctx.core, id), ""));
    } catch (const core::AppError&) {
      // A purchase gone or never there: the list alone.
    }
  }
  if (ctx.req.queryParam("servicos") == "1") page.add(foreignServicesDialog(ctx));
  // The same conditions as the button, so typing nova=1 into the address does not open the form
  // for a reader or when no supplier is active.
  if (writer && anyActive && ctx.req.queryParam("nova") == "1") {
    page.add(sheet(purchaseForm(ctx, freshValues(ctx), choicesFor(ctx), "")));
  }
  return shell::layoutPage(ctx, {.title = "Compras · Nimbora+"}, std::move(page));
}

web::Response registerPost(shell::RequestContext& ctx) {
  // Dispatches on acao: "fornecedor", "produto", "copiar", "resumo", "remover-<i>" and "linha"
  // each redraw part of the form. Anything else, "registar" included, tries to create the
  // purchase. Every branch rebuilds the values from the posted form and the choices from the
  // services.
  FormValues v = valuesFrom(ctx.req);
  const Choices choices = choicesFor(ctx);
  if (ctx.req.formValue("acao") == "fornecedor") {
    for (const auto& s : choices.suppliers) {
      if (s.id != v.supplierId) continue;
      // Changes the due date only when the chosen supplier is among the active ones and dueDateFor
      // returns a date. Otherwise the typed due date is kept.
      if (auto due = dueDateFor(v.issueDate, s.paymentTermsDays); !due.empty()) v.dueDate = due;
    }
    return web::Response::html(purchaseForm(ctx, v, choices, "").str());
  }
  if (ctx.req.formValue("acao") == "produto") {
    const auto at = core::parseNumber(ctx.req.formValue("linha"));
    // The line index must parse and be in range. Otherwise the form is redrawn unchanged.
    if (at && *at >= 0 && *at < static_cast<double>(v.lines.size())) {
      auto& line = v.lines[static_cast<std::size_t>(*at)];
      for (const auto& item : choices.products) {
        if (item.id != line.itemId) continue;
        if (core::isBlank(line.description)) line.description = item.name;
        // Fills the price only when the typed one is not above zero. "0", blank and non-numbers
        // (NaN compares false) all qualify, while "12" is kept. If no purchase that is not void
        // has a line with this item, the price becomes "0".
        if (!(number(line.unitPrice) > 0)) {
          // The unit price of the product in the most recent purchase that is not void.
          double last = 0;
          bool found = false;
          // Takes the first matching line of the first purchase that is not void, in the service's
          // order. After that, found skips everything else.
          for (const auto& p : ctx.core.services().get<PurchaseService>().list(ctx.core, {})) {
            if (found || p.status == PurchaseStatus::void_) continue;
            for (const auto& l : p.lines) {
              if (!found && l.itemId == item.id) {
                last = l.unitPrice;
                found = true;
              }
            }
          }
          line.unitPrice = core::jsNumberText(last);
        }
        // Sets the line's rate from the company rate whose id is the product's taxRateId. If none
        // matches, the typed rate stays.
        for (const auto& r : choices.taxRates)
          if (r.id == item.taxRateId) line.taxRate = core::jsNumberText(r.rate);
      }
    }
    return web::Response::html(purchaseForm(ctx, v, choices, "").str());
  }
  if (ctx.req.formValue("acao") == "copiar") {
    if (const auto last = lastPurchaseOf(ctx, v.supplierId)) {
      // Replaces every line with the last purchase's lines, turning their numbers back into text
      // with jsNumberText.
      v.lines.clear();
      for (const auto& l : last->lines) {
        v.lines.push_back({l.itemId.value_or(""), l.description, core::jsNumberText(l.quantity),
                           core::jsNumberText(l.unitPrice), core::jsNumberText(l.taxRate)});
      }
    }
    return web::Response::html(purchaseForm(ctx, v, choices, "").str());
  }
  if (ctx.req.formValue("acao") == "resumo") {
    // The answer holds only out-of-band pieces: the due remark, the totals, the footer, and one
    // total per line. The body's request swaps nothing else.
    std::string out = dueRemark(v, true).str() + totalsBox(v, true).str() + formFooter(v, true).str();
    for (std::size_t i = 0; i < v.lines.size(); ++i) out += lineTotal(i, v.lines[i], true).str();
    return web::Response::html(out);
  }
  if (const std::string acao = ctx.req.formValue("acao"); acao.starts_with("remover-")) {
    const auto at = core::parseNumber(acao.substr(8));
    // Refuses to remove the last line and ignores an index that is out of range or does not parse.
    if (v.lines.size() > 1 && at && *at >= 0 && *at < static_cast<double>(v.lines.size())) {
      v.lines.erase(v.lines.begin() + static_cast<std::ptrdiff_t>(*at));
    }
    return web::Response::html(purchaseForm(ctx, v, choices, "").str());
  }
  if (ctx.req.formValue("acao") == "linha") {
    // At kMaxLines, the form is redrawn without a new line.
    if (v.lines.size() < kMaxLines) v.lines.emplace_back();
    return web::Response::html(purchaseForm(ctx, v, choices, "").str());
  }
  try {
    // On refusal, the same values come back in the form with the service's message. On success,
    // the browser goes to the list with aviso=registada.
    ctx.core.services().get<PurchaseService>().create(ctx.core, purchaseOf(v));
  } catch (const core::AppError& e) {
    return web::Response::html(purchaseForm(ctx, v, choices, e.message()).str());
  }
  return shell::redirect(ctx, "/compras?aviso=registada");
}

web::Response payPost(shell::RequestContext& ctx) {
  // The method posted from the detail panel's select goes to markPaid. On success, the list shows
  // "Pagamento registado."
  return panelAction(ctx, "paga", [&](PurchaseService& svc, const std::string& id) {
    svc.markPaid(ctx.core, id, ctx.req.formValue("method"));
  });
}

web::Response voidPost(shell::RequestContext& ctx) {
  // The typed reason goes to void_. A refusal redraws the panel with the message, and success
  // shows "Compra anulada."
  return panelAction(ctx, "anulada", [&](PurchaseService& svc, const std::string& id) {
    svc.void_(ctx.core, id, ctx.req.formValue("reason"));
  });
}

}  // namespace nimbora::purchases::ui

namespace nimbora::purchases::ui {

web::Response receivedSyncPost(shell::RequestContext& ctx) {
  // Redraws the section with the dates the user posted and the kSyncSeriesUnavailable message. It
  // also sends an HX trigger for a "toast" event carrying that message with the tone "danger".
  const std::string message(documents::kSyncSeriesUnavailable);
  web::Response r = web::Response::html(
      receivedSection(ctx, ctx.req.formValue("de"), ctx.req.formValue("ate"), message).str());
  r.hxTrigger("toast", nlohmann::json{{"message", message}, {"tone", "danger"}}.dump());
  return r;
}

// GET /compras/servicos-estrangeiro?de=&ate=: the CSV, with its row count in X-Nimbora-Rows.
web::Response foreignServicesFile(shell::RequestContext& ctx) {
  // Both dates must be valid ISO dates, and the end must not be before the start. Otherwise the
  // answer is a 422 with a message. Every supplier's country is passed in, active or not, so that
  // older purchases are matched too.
  const std::string from = ctx.req.queryParam("de");
  const std::string to = ctx.req.queryParam("ate");
  if (!documents::isIsoDate(from) || !documents::isIsoDate(to)) return web::Response::error(422, "Indique as datas.");
  if (to < from) return web::Response::error(422, "A data final não pode ser anterior à inicial.");
  std::vector<SupplierCountry> countries;
  try {
    for (const auto& s : ctx.core.services().get<suppliers::SupplierService>().list(ctx.core))
      countries.push_back({s.id, s.country});
    const auto rows =
        foreignServices(ctx.core.services().get<PurchaseService>().list(ctx.core, {}), countries, from, to);
    // An empty selection gets a 422 instead of an empty file, with a hint to set the supplier's
    // country.
    if (rows.empty()) {
      return web::Response::error(422, "Não há compras de serviços a fornecedores estrangeiros neste período. Indique o "
                                       "país do fornecedor na ficha dele.");
    }
    web::Response r = shell::downloadResponse(foreignServicesCsv(from, to, rows));
    r.header("X-Nimbora-Rows", std::to_string(rows.size()));
    return r;
  } catch (const core::AppError& e) {
    // A failure from either service comes back as a 422 with its message, which the dialog's
    // script can show.
    return web::Response::error(422, e.message());
  }
}

}  // namespace nimbora::purchases::ui
