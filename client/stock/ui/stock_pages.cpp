// The inventory screen: the summary over physical products, the tab of stock per product
// (searched and filtered by state here, paged by the shared table), the tab of movements, and
// the adjustment dialog ("Ajustar stock") opened from a product's row.
#include "client/stock/ui/stock_pages.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "client/core/app_error.hpp"
#include "client/core/format.hpp"
#include "client/core/jsnumber.hpp"
#include "client/core/paging.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/documents/engine.hpp"
#include "client/documents/rules.hpp"
#include "client/products/items.hpp"
#include "client/purchases/purchases.hpp"
#include "client/shell/figures.hpp"
#include "client/shell/data_table.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"
#include "client/stock/stock.hpp"
#include "client/web/html.hpp"

namespace nimbora::stock::ui {

using namespace web::html;
using products::Item;

namespace {

// Shown under the reason field of the adjustment form.
constexpr const char* kReasonHint =
    "Fica registado no histórico. Exemplo: receção de mercadoria, quebra, inventário físico.";

// Looked up on every request from the core's service registry.
StockService& service(shell::RequestContext& ctx) { return ctx.core.services().get<StockService>(); }

// Links built from this keep the current tab, search, state filter, page, page size and sort. Any
// other query keys, such as ajustar or anual, are left out.
std::string listAddress(const web::Request& req) {
  return shell::listAddress("/inventario", req, {"separador", "q", "estado", "pagina", "linhas", "ordem", "dir"});
}

using shell::figure;
using shell::withParam;

// The tone becomes part of the class, for example tone-danger.
Node badge(std::string_view labelText, std::string_view tone) {
  return span(std::string(labelText)).cls("badge tone-" + std::string(tone));
}

// The stock priced at the item's sale price, with no stock counted as 0. Example: stock 4 at price
// 2.5 gives 10.
double valueOf(const Item& it) { return it.stock.value_or(0) * it.price; }

// ---- Stock tab ----

bool lessBy(const Item& a, const Item& b, const std::string& sort) {
  // Any sort key not listed falls through to the case-insensitive code order, which is also the
  // table's default. The state key compares stateKey strings, not severity.
  if (sort == "name") return documents::lowerText(a.name) < documents::lowerText(b.name);
  if (sort == "unit") return a.unit < b.unit;
  if (sort == "stock") return a.stock.value_or(0) < b.stock.value_or(0);
  if (sort == "minStock") return a.minStock.value_or(0) < b.minStock.value_or(0);
  if (sort == "value") return valueOf(a) < valueOf(b);
  if (sort == "state") return stateKey(stockState(a.stock, a.minStock)) < stateKey(stockState(b.stock, b.minStock));
  return documents::lowerText(a.code) < documents::lowerText(b.code);
}

// Filtering happens here before paging, so page counts reflect the filtered list. Two different
// empty states are shown: no physical products at all, or none matching the filters.
Node stockTab(shell::RequestContext& ctx, const std::vector<Item>& physical) {
  Node region = div().id("inventario-stock");
  if (physical.empty()) {
    region.add(div().cls("panel")(div().cls("empty-state")(
        shell::icon("package", "icon--lg"), h2("Ainda não há produtos físicos"),
        p("Crie produtos do tipo Físico em Produtos para controlar o stock."))));
    return region;
  }
  // The query is trimmed and lowercased, then matched as a substring of "code name". Example: code
  // A01 and name Cola give "a01 cola", which the query "01 co" matches.
  const std::string q = documents::lowerText(core::jsTrim(ctx.req.queryParam("q")));
  const std::string state = ctx.req.queryParam("estado");
  std::vector<Item> shown;
  for (const auto& it : physical) {
    if (!q.empty() && documents::lowerText(it.code + " " + it.name).find(q) == std::string::npos) continue;
    const auto st = stockState(it.stock, it.minStock);
    // Only the values low and out filter; an empty or any other value shows every product.
    if ((state == "low" || state == "out") && stateKey(st) != state) continue;
    shown.push_back(it);
  }
  if (shown.empty()) {
    region.add(div().cls("panel")(div().cls("empty-state")(h2("Nenhum produto corresponde aos filtros"),
                                                          p("Altere a pesquisa ou o estado."))));
    return region;
  }
  // Without itemsWrite there is neither an actions column nor an adjust link on any row.
  const bool writer = shell::can(ctx, core::perm::itemsWrite);
  shell::DataTable t;
  t.key = "stock";
  t.caption = "Stock por produto";
  t.state = shell::tableState(ctx.req, "code");
  t.url = listAddress(ctx.req);
  t.columns = {{"code", "Código", false, true, false},
               {"name", "Produto", false, true},
               {"unit", "Un.", false, true, true, true, "Unidade"},
               {"stock", "Stock", true, true},
               {"minStock", "Mínimo", true, true},
               {"value", "Valor em stock", true, true},
               {"state", "Estado", false, true}};
  if (writer) t.columns.push_back({"actions", "", false, false, false});
  const std::string sort = t.state.sort;
  const bool desc = t.state.descending;
  // pageRows sorts with this comparator and then cuts out the requested page. Descending swaps the
  // arguments instead of reversing the result.
  auto page = core::pageRows<Item>(std::move(shown), {t.state.page, t.state.pageSize},
                                   [&](const Item& a, const Item& b) { return desc ? lessBy(b, a, sort) : lessBy(a, b, sort); });
  t.total = static_cast<long>(page.total);
  for (const auto& it : page.rows) {
    const auto st = stockState(it.stock, it.minStock);
    shell::TableRow row;
    row.id = it.id;
    row.cells["code"] = strong(it.code);
    row.cells["name"] = text(it.name);
    row.cells["unit"] = text(it.unit);
    row.cells["stock"] = span(core::formatQuantity(it.stock.value_or(0))).attr("data-stock", it.code);
    row.cells["minStock"] = text(core::formatQuantity(it.minStock.value_or(0)));
    row.cells["value"] = text(core::formatMoney(valueOf(it)));
    row.cells["state"] = badge(stateLabel(st), stateTone(st));
    if (writer) {
      // The link keeps the current list address and adds ajustar with the id percent-encoded;
      // inventoryPage then opens the dialog for that id over the same list.
      row.cells["actions"] = a(withParam(listAddress(ctx.req), "ajustar=" + web::percentEncode(it.id)))
                                 .cls("btn btn--sm").attr("data-adjust", it.code).text("Ajustar");
    }
    // _card is not a column. It holds the compact layout that t.card renders for each row.
    row.cells["_card"] = fragment(
        div().cls("customer-card__top")(strong(it.name), badge(stateLabel(st), stateTone(st))),
        div(it.code + " · " + core::formatQuantity(it.stock.value_or(0)) + " " + it.unit).cls("muted small"));
    t.rows.push_back(std::move(row));
  }
  // cells.at throws when a row has no _card cell; every row built above sets one.
  t.card = [](const shell::TableRow& row) {
    Node card = div().cls("data-card customer-card");
    card.add(Node(row.cells.at("_card")));
    return card;
  };
  region.add(shell::renderDataTable(ctx, t));
  return region;
}

// ---- Movements tab ----

Node movementsTab(shell::RequestContext& ctx, const std::vector<StockMovement>& moves,
                  const std::optional<std::string>& failure) {
  Node region = div().id("inventario-movimentos");
  // A failed movements load shows the message with a retry link back to this tab instead of the
  // table.
  if (failure) {
    region.add(div().cls("panel").attr("role", "alert")(
        shell::icon("circle-alert"), p(*failure),
        a(withParam("/inventario", "separador=movimentos")).cls("btn")(shell::icon("refresh-cw"), text("Tentar de novo"))));
    return region;
  }
  if (moves.empty()) {
    region.add(div().cls("panel")(div().cls("empty-state")(
        h2("Ainda não há movimentos"), p("Vendas, devoluções e ajustes de stock aparecem aqui."))));
    return region;
  }
  shell::DataTable t;
  t.key = "stock-moves";
  t.caption = "Movimentos de stock";
  // The default order is by date, newest first.
  t.state = shell::tableState(ctx.req, "date", true);
  t.url = listAddress(ctx.req);
  t.columns = {{"date", "Data", false, true},        {"itemName", "Produto", false, true, false},
               {"kind", "Tipo", false, true},        {"qty", "Quantidade", true, true},
               {"balance", "Saldo", true, true},     {"reference", "Documento", false, true},
               {"reason", "Motivo", false, false},   {"userName", "Utilizador", false, true}};
  // The history comes newest first: its position is the date order, ties included.
  std::vector<std::pair<std::size_t, StockMovement>> rows;
  // The first row is the newest and gets the largest number. With three movements the positions
  // are 3, 2 and 1, so sorting by position reproduces the written order even when timestamps tie.
  for (std::size_t i = 0; i < moves.size(); ++i) rows.emplace_back(moves.size() - i, moves[i]);
  const std::string sort = t.state.sort;
  const bool desc = t.state.descending;
  using Row = std::pair<std::size_t, StockMovement>;
  auto less = [&](const Row& a, const Row& b) {
    const auto& x = a.second;
    const auto& y = b.second;
    if (sort == "itemName") return documents::lowerText(x.itemName) < documents::lowerText(y.itemName);
    if (sort == "kind") return kindLabel(x.kind) < kindLabel(y.kind);
    if (sort == "qty") return x.qty < y.qty;
    if (sort == "balance") return x.balance < y.balance;
    if (sort == "reference") return x.reference.value_or("") < y.reference.value_or("");
    if (sort == "userName") return x.userName < y.userName;
    // Date and any unknown sort key fall back to the position.
    return a.first < b.first;
  };
  auto page = core::pageRows<Row>(std::move(rows), {t.state.page, t.state.pageSize},
                                  [&](const Row& a, const Row& b) { return desc ? less(b, a) : less(a, b); });
  t.total = static_cast<long>(page.total);
  for (const auto& [order, m] : page.rows) {
    shell::TableRow row;
    row.id = m.id;
    row.cells["date"] = text(core::formatDateTime(m.date));
    row.cells["itemName"] = text(m.itemName);
    row.cells["kind"] = badge(kindLabel(m.kind), kindTone(m.kind));
    // Positive quantities get a plus sign; zero gets neither a sign nor the danger style.
    Node qty = span((m.qty > 0 ? "+" : "") + core::formatQuantity(m.qty));
    qty.cls(m.qty < 0 ? "text-danger" : "text-success");
    row.cells["qty"] = std::move(qty);
    row.cells["balance"] = text(core::formatQuantity(m.balance));
    // A missing reference or reason is shown as a dash.
    row.cells["reference"] = text(m.reference.value_or("—"));
    row.cells["reason"] = text(m.reason.value_or("—"));
    row.cells["userName"] = text(m.userName);
    t.rows.push_back(std::move(row));
  }
  region.add(shell::renderDataTable(ctx, t));
  return region;
}

// ---- Adjustment dialog ----

struct AdjustState {
  // Carries the submitted values back into the form, so a refused adjustment re-renders with what
  // the user typed. Mode starts as in and quantity as 0.
  Item item;
  std::string mode = "in";
  std::string qty = "0";
  std::string reason;
  // Empty when there is nothing to report; non-empty shows the alert above the fields.
  std::string error;  // the service's refusal
};

std::string numberText(double v) { return core::jsNumberText(v); }

// The form posts through htmx and replaces itself (outerHTML on this), so a refused submission
// swaps in a fresh copy carrying the error. The data-stock attribute gives the page script the
// current stock for its own preview.
Node adjustForm(shell::RequestContext& ctx, const AdjustState& s) {
  const double stock = s.item.stock.value_or(0);
  const bool count = s.mode == "count";
  Node f = form().cls("adjust-form").attr("method", "post").attr("action", "/inventario/ajustar");
  f.attr("hx-post", "/inventario/ajustar").attr("hx-target", "this").attr("hx-swap", "outerHTML");
  f.attr("data-adjust-form", "").attr("data-stock", numberText(stock)).attr("data-unit", s.item.unit);
  f.add(input("hidden", "_csrf").attr("value", ctx.csrfToken));
  f.add(input("hidden", "item").attr("value", s.item.id));
  Node body = div().cls("dialog__body");
  if (!s.error.empty()) {
    body.add(div().cls("notice notice--danger").attr("role", "alert")(shell::icon("circle-alert", "icon--sm"),
                                                                         span(s.error)));
  }
  body.add(p("Stock atual: " + core::formatQuantity(stock) + " " + s.item.unit).attr("data-current-stock", ""));
  Node mode = select().attr("name", "mode").id("ajuste-tipo").attr("data-adjust-mode", "");
  for (const auto& [value, labelText] : {std::pair{"in", "Entrada de stock"}, std::pair{"out", "Saída de stock"},
                                         std::pair{"count", "Contagem (definir o valor)"}}) {
    mode.add(option(labelText).attr("value", value).flag("selected", s.mode == value));
  }
  body.add(div().cls("field")(label("Tipo de ajuste").attr("for", "ajuste-tipo"), std::move(mode)));
  // min and step are browser hints only; adjustPost still parses and the service still validates
  // the value.
  Node qty = input("number", "qty").id("ajuste-quantidade").attr("value", s.qty).attr("min", "0").attr("step", "0.001");
  qty.attr("inputmode", "decimal").attr("data-adjust-qty", "").attr("aria-describedby", "ajuste-quantidade-erro");
  body.add(div().cls("field")(
      label(count ? "Quantidade contada" : "Quantidade").attr("for", "ajuste-quantidade").attr("data-qty-label", ""),
      std::move(qty), p().cls("error").id("ajuste-quantidade-erro").attr("aria-live", "polite").attr("data-qty-error", "")));
  Node reason = input("text", "reason").id("ajuste-motivo").attr("value", s.reason).attr("required", "");
  reason.attr("autocomplete", "off").attr("data-adjust-reason", "").attr("aria-describedby", "ajuste-motivo-dica");
  body.add(div().cls("field")(label("Motivo *").attr("for", "ajuste-motivo"), std::move(reason),
                              p(kReasonHint).cls("hint").id("ajuste-motivo-dica")));
  // The preview and the button follow the fields in the page (masterdata.js); this is the
  // figure as the server would record it for the values given.
  const auto typed = core::parseNumber(s.qty).value_or(0);
  const double after = count ? typed : s.mode == "out" ? stock - typed : stock + typed;
  body.add(p()(text("Stock depois do ajuste: "),
               strong(core::formatQuantity(std::max(0.0, roundQuantity(after))) + " " + s.item.unit)
                   .attr("data-adjust-preview", ""))
               .cls("adjust-preview"));
  f.add(std::move(body));
  Node submit = button("Registar ajuste").cls("btn btn--primary").attr("type", "submit").attr("data-adjust-submit", "");
  submit.attr("data-loading-text", "A registar…");
  f.add(div().cls("dialog__footer")(
      button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""), std::move(submit)));
  return f;
}

Node adjustDialogNode(shell::RequestContext& ctx, const AdjustState& s) {
  // data-autoopen and the ids referenced by aria-labelledby and aria-describedby tie the header to
  // this dialog.
  Node d = el("dialog").id("ajuste-dialogo").cls("dialog").attr("aria-labelledby", "ajuste-titulo");
  d.attr("aria-describedby", "ajuste-descricao").attr("data-stock-dialog", "").attr("data-autoopen", "");
  d(div().cls("dialog__header")(
        div()(h2("Ajustar stock").id("ajuste-titulo"), p(s.item.code + " · " + s.item.name).cls("muted").id("ajuste-descricao")),
        button()(shell::icon("x")).cls("icon-button").attr("type", "button").attr("aria-label", "Fechar")
            .attr("data-dialog-close", "")),
    adjustForm(ctx, s));
  return d;
}

// ---- Annual inventory file ----

std::string portalAddress(shell::RequestContext& ctx) {
  // An empty setting falls back to the built-in portal address.
  const std::string& configured = ctx.settings().agtPortalUrl;
  return configured.empty() ? "https://portaldocontribuinte.minfin.gov.ao" : configured;
}

Node inventoryFileDialog(shell::RequestContext& ctx) {
  // Pre-fills the date from defaultInventoryDate applied to today's date as core::angolaDate gives
  // it.
  const std::string date = defaultInventoryDate(core::angolaDate(ctx.core.now()));
  Node d = el("dialog").id("inventario-anual").cls("dialog").attr("aria-labelledby", "inventario-anual-titulo");
  d.attr("aria-describedby", "inventario-anual-descricao").attr("data-stock-dialog", "").attr("data-autoopen", "");
  // A plain GET with htmx boosting turned off, so the browser receives the CSV as a download
  // instead of htmx swapping it into the page.
  Node f = form().attr("method", "get").attr("action", "/inventario/anual").attr("hx-boost", "false");
  f.attr("data-inventory-file", "");
  Node when = input("date", "data").id("inventario-data").attr("value", date).attr("required", "");
  when.attr("aria-describedby", "inventario-data-dica");
  f(div().cls("dialog__body")(
        p("Enquanto a AGT não publica o serviço próprio, entregue este ficheiro no Portal do Contribuinte (" +
          portalAddress(ctx) +
          "). O formato oficial ainda não foi publicado: o ficheiro tem todos os dados, em CSV, para copiar ou anexar.")
            .id("inventario-anual-descricao"),
        div().cls("field")(label("Data do inventário").attr("for", "inventario-data"), std::move(when),
                           p("Normalmente 31 de dezembro. Quantidade: saldo nessa data; custo: o da última compra até "
                             "essa data.")
                               .cls("hint").id("inventario-data-dica"))),
    div().cls("dialog__footer")(
        button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""),
        button("Descarregar").cls("btn btn--primary").attr("type", "submit")));
  d(div().cls("dialog__header")(h2("Inventário anual de existências").id("inventario-anual-titulo"),
                                button()(shell::icon("x")).cls("icon-button").attr("type", "button")
                                    .attr("aria-label", "Fechar").attr("data-dialog-close", "")),
    std::move(f));
  return d;
}

std::optional<Item> findPhysical(shell::RequestContext& ctx, const std::string& id) {
  // Looks up one id. An empty result, or an item that is not a physical product, gives nullopt, so
  // the adjust and entry endpoints answer 404 for both cases alike.
  auto items = ctx.core.services().get<products::ItemService>().getMany(ctx.core, {id});
  if (items.empty() || items.front().kind != products::ItemKind::product) return std::nullopt;
  return items.front();
}

}  // namespace

web::Response inventoryPage(shell::RequestContext& ctx) {
  // With the module off, the page renders a notice only; no items or movements are read.
  if (!shell::moduleEnabled(ctx, core::module::inventory)) {
    Node off = div().cls("page")(div().cls("guard-panel").attr("data-inventory-off", "")(
        shell::icon("package"), h1("Módulo de Inventário desativado"), p("Ative-o em Configurações, Módulos.").cls("muted")));
    return shell::layoutPage(ctx, {.title = "Stock · Nimbora+"}, std::move(off));
  }
  std::vector<Item> physical;
  try {
    // A failure listing items replaces the whole page with a retry panel.
    for (auto& it : ctx.core.services().get<products::ItemService>().list(ctx.core)) {
      if (it.kind == products::ItemKind::product) physical.push_back(std::move(it));
    }
  } catch (const core::AppError& e) {
    Node failed = div().cls("page")(div().cls("panel").attr("role", "alert")(
        shell::icon("circle-alert"), p(e.message()), a("/inventario").cls("btn")(shell::icon("refresh-cw"), text("Tentar de novo"))));
    return shell::layoutPage(ctx, {.title = "Stock · Nimbora+"}, std::move(failed));
  }
  std::vector<StockMovement> moves;
  std::optional<std::string> movesFailure;
  try {
    // A failure loading movements only affects the movements tab; the stock tab still renders and
    // the movements count shows 0.
    moves = service(ctx).movements(ctx.core);
  } catch (const core::AppError& e) {
    movesFailure = e.message();
  }

  Node page = div().cls("page customers inventory");
  page.add(header().cls("customers__header")(
      div()(h1("Stock"), p("Stock por produto. As vendas e devoluções atualizam o stock automaticamente.").cls("muted")),
      div().cls("actions")(a(withParam(listAddress(ctx.req), "anual=1")).cls("btn").attr("data-inventory-file-open", "")(
                               shell::icon("download"), text("Inventário anual (ficheiro)")),
                           a("/produtos").cls("btn")(shell::icon("package"), text("Produtos")))));

  // Value sums the unrounded products and is rounded once with roundMoney for display.
  double value = 0;
  long low = 0, out = 0;
  for (const auto& it : physical) {
    value += valueOf(it);
    const auto st = stockState(it.stock, it.minStock);
    if (st == StockState::low) ++low;
    if (st == StockState::out) ++out;
  }
  page.add(section().cls("figures figures--four").attr("aria-label", "Resumo do stock")(
      h2("Resumo do stock").cls("sr-only"),
      figure("Produtos com stock controlado", std::to_string(physical.size()), "count"),
      figure("Valor em stock (preço de venda)", core::formatMoney(documents::roundMoney(value)), "value"),
      figure("Abaixo do mínimo", std::to_string(low), "low", low > 0 ? "warning" : ""),
      figure("Sem stock", std::to_string(out), "out", out > 0 ? "danger" : "")));

  // Only separador=movimentos selects the movements tab; any other value shows stock.
  const bool onMoves = ctx.req.queryParam("separador") == "movimentos";
  Node tabs = div().cls("tabs").attr("role", "tablist");
  const std::pair<std::string, std::string> names[] = {
      {"stock", "Stock (" + std::to_string(physical.size()) + ")"},
      {"movimentos", "Movimentos (" + std::to_string(moves.size()) + ")"}};
  for (const auto& [key, labelText] : names) {
    // Exactly one tab is marked selected: movements when onMoves, stock otherwise.
    const bool on = (key == "movimentos") == onMoves;
    tabs.add(a("/inventario" + std::string(key == "movimentos" ? "?separador=movimentos" : "")).cls("tab")
                 .attr("role", "tab").attr("aria-selected", on ? "true" : "false").attr("data-tab", key).text(labelText));
  }
  page.add(std::move(tabs));

  if (onMoves) {
    page.add(movementsTab(ctx, moves, movesFailure));
  } else {
    const std::string q = ctx.req.queryParam("q");
    const std::string state = ctx.req.queryParam("estado");
    Node search = input("search", "q").id("inventario-pesquisa").attr("value", q).attr("placeholder", "Código ou produto")
                      .attr("aria-label", "Código ou produto").attr("autocomplete", "off");
    // Search and state filter each refetch /inventario and keep only #inventario-stock, each
    // including the other's value so neither filter is lost. hx-sync replace drops a search still
    // in flight when a newer one starts.
    search.attr("hx-get", "/inventario").attr("hx-trigger", "input changed delay:300ms, search")
        .attr("hx-target", "#inventario-stock").attr("hx-select", "#inventario-stock").attr("hx-swap", "outerHTML")
        .attr("hx-push-url", "true").attr("hx-include", "#inventario-estado").attr("hx-sync", "this:replace");
    Node filter = select().attr("name", "estado").id("inventario-estado").attr("aria-label", "Estado do stock");
    filter.attr("hx-get", "/inventario").attr("hx-trigger", "change").attr("hx-target", "#inventario-stock")
        .attr("hx-select", "#inventario-stock").attr("hx-swap", "outerHTML").attr("hx-push-url", "true")
        .attr("hx-include", "#inventario-pesquisa");
    for (const auto& [v, labelText] : {std::pair{"", "Todos"}, std::pair{"low", "Abaixo do mínimo"}, std::pair{"out", "Sem stock"}}) {
      filter.add(option(labelText).attr("value", v).flag("selected", state == v));
    }
    page.add(div().cls("customers__toolbar stock-toolbar")(label().cls("search-box")(shell::icon("search"), std::move(search)),
                                             std::move(filter)));
    page.add(stockTab(ctx, physical));
  }

  // anual=1 opens the annual file dialog over either tab; aviso=ajustado is the flag adjustPost's
  // redirect adds, and it leaves a hidden element carrying the flash message.
  if (ctx.req.queryParam("anual") == "1") page.add(inventoryFileDialog(ctx));
  if (ctx.req.queryParam("aviso") == "ajustado") page.add(div().attr("hidden", "").attr("data-customer-flash", "Stock atualizado."));
  // The dialog opens only for users with itemsWrite and only when the id is among the listed
  // physical products; an unknown id adds nothing.
  if (const std::string id = ctx.req.queryParam("ajustar"); !id.empty() && shell::can(ctx, core::perm::itemsWrite)) {
    for (const auto& it : physical) {
      if (it.id == id) page.add(adjustDialogNode(ctx, AdjustState{it}));
    }
  }
  return shell::layoutPage(ctx, {.title = "Stock · Nimbora+"}, std::move(page));
}

// GET /inventario/anual?data=yyyy-mm-dd: the CSV, with its row count in X-Nimbora-Rows.
web::Response inventoryFile(shell::RequestContext& ctx) {
  const std::string date = ctx.req.queryParam("data");
  // A missing or non-ISO date answers 422 before any data is read.
  if (!documents::isIsoDate(date)) return web::Response::error(422, "Indique a data do inventário.");
  std::vector<InventoryProduct> products;
  for (const auto& it : ctx.core.services().get<products::ItemService>().list(ctx.core)) {
    if (it.kind == products::ItemKind::product) products.push_back({it.id, it.code, it.name, it.unit, it.stock});
  }
  // The cost of each product's lines on the purchases that are not void, newest first.
  std::vector<PurchaseCost> costs;
  for (const auto& p : ctx.core.services().get<purchases::PurchaseService>().list(ctx.core, {})) {
    // Void purchases are skipped, and so are lines without an item id.
    if (p.status == purchases::PurchaseStatus::void_) continue;
    for (const auto& l : p.lines) {
      if (l.itemId) costs.push_back({*l.itemId, p.issueDate, l.unitPrice});
    }
  }
  const auto rows = annualInventory(products, service(ctx).movements(ctx.core), costs, date);
  web::Response r = shell::downloadResponse(inventoryCsv(date, rows));
  // The header carries the same count as the CSV's data rows.
  r.header("X-Nimbora-Rows", std::to_string(rows.size()));
  return r;
}

web::Response adjustPost(shell::RequestContext& ctx) {
  const std::string id = ctx.req.formValue("item");
  auto item = findPhysical(ctx, id);
  // Services and unknown ids are refused here, before any form value is read.
  if (!item) return web::Response::error(404, "Produto não encontrado.");
  AdjustState s{*item, ctx.req.formValue("mode"), ctx.req.formValue("qty"), ctx.req.formValue("reason")};
  const auto qty = core::parseNumber(s.qty);
  try {
    // Unparseable quantity text goes through the same refusal path as a service rejection, with
    // the message chosen by mode.
    if (!qty) {
      throw core::AppError(s.mode == "count" ? "A contagem não pode ser negativa." : "A quantidade tem de ser positiva.",
                           core::codes::validation);
    }
    service(ctx).adjust(ctx.core, {id, s.mode, *qty, s.reason});
  } catch (const core::AppError& e) {
    // On refusal the response is the re-rendered form, which htmx swaps over the old one, plus a
    // toast trigger carrying the same message.
    s.error = e.message();
    web::Response r = web::Response::html(adjustForm(ctx, s).str());
    r.hxTrigger("toast", nlohmann::json{{"message", e.message()}, {"tone", "danger"}}.dump());
    return r;
  }
  // Success redirects to the list with the flag that inventoryPage turns into the flash message.
  return shell::redirect(ctx, "/inventario?aviso=ajustado");
}

// ---- An entry booked from the document editor ----

namespace {

// Recorded as the movement's reason for every entry booked from the editor.
constexpr const char* kEditorEntryReason = "Entrada de stock (na emissão de documento)";

Node entryDialog(shell::RequestContext& ctx, const Item& item, const std::string& qty, const std::string& error) {
  Node d = el("dialog").id("stock-entrada").cls("dialog").attr("aria-labelledby", "stock-entrada-titulo");
  d.attr("aria-describedby", "stock-entrada-descricao").attr("data-stock-dialog", "").attr("data-autoopen", "");
  Node f = form().attr("method", "post").attr("action", "/inventario/entrada");
  // The form targets #editor-dialogo, replacing its contents, so a refused entry re-renders this
  // dialog in place with the error.
  f.attr("hx-post", "/inventario/entrada").attr("hx-target", "#editor-dialogo").attr("hx-swap", "innerHTML");
  Node body = div().cls("dialog__body");
  body.add(p("Registe as unidades que recebeu (por exemplo, uma compra ainda não lançada). Fica no histórico de "
             "movimentos do stock.")
               .id("stock-entrada-descricao"));
  if (!error.empty()) {
    body.add(div().cls("notice notice--danger").attr("role", "alert")(shell::icon("circle-alert", "icon--sm"),
                                                                         span(error)));
  }
  body.add(div().cls("field")(label("Quantidade que entra").attr("for", "stock-entrada-qtd"),
                              input("text", "qty").id("stock-entrada-qtd").attr("value", qty)
                                  .attr("inputmode", "decimal").attr("autocomplete", "off")));
  f(input("hidden", "_csrf").attr("value", ctx.csrfToken), input("hidden", "item").attr("value", item.id),
    std::move(body),
    div().cls("dialog__footer")(
        button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""),
        button("Dar entrada").cls("btn btn--primary").attr("type", "submit")));
  d(div().cls("dialog__header")(h2("Dar entrada: " + item.name).id("stock-entrada-titulo"),
                                button()(shell::icon("x")).cls("icon-button").attr("type", "button")
                                    .attr("aria-label", "Fechar").attr("data-dialog-close", "")),
    std::move(f));
  return d;
}

}  // namespace

web::Response entryDialogPage(shell::RequestContext& ctx) {
  auto item = findPhysical(ctx, ctx.req.queryParam("item"));
  if (!item) return web::Response::error(404, "Produto não encontrado.");
  // qtd pre-fills the quantity field.
  return web::Response::html(entryDialog(ctx, *item, ctx.req.queryParam("qtd"), "").str());
}

web::Response entryPost(shell::RequestContext& ctx) {
  auto item = findPhysical(ctx, ctx.req.formValue("item"));
  if (!item) return web::Response::error(404, "Produto não encontrado.");
  const std::string typed = ctx.req.formValue("qty");
  const auto qty = core::parseNumber(typed);
  try {
    if (!qty) throw core::AppError("A quantidade tem de ser positiva.", core::codes::validation);
    // Always an inward adjustment; the service validates the quantity further.
    service(ctx).adjust(ctx.core, {item->id, "in", *qty, kEditorEntryReason});
  } catch (const core::AppError& e) {
    return web::Response::html(entryDialog(ctx, *item, typed, e.message()).str());
  }
  // The dialog goes; the editor reads the stock again when it hears of the entry.
  web::Response r = web::Response::html("");
  // The empty body clears #editor-dialogo. The toast shows the rounded quantity, for example 2.5
  // units of Cola as an entry of 2.5 in Cola.
  r.hxTrigger("stock-entered", "true");
  r.hxTrigger("toast", nlohmann::json{{"message", "Entrada de " + core::formatQuantity(roundQuantity(*qty)) + " em " +
                                                      item->name + "."},
                                     {"tone", "success"}}.dump());
  return r;
}

}  // namespace nimbora::stock::ui
