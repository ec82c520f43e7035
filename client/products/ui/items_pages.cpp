// The product screens: the list with its summary, search, kind filter and server-paged table;
// the form in a side panel ("Novo produto", "Editar produto") and its partial answers.
#include "client/products/ui/pages.hpp"

#include "client/shell/forms.hpp"
#include "client/core/app_error.hpp"
#include "client/core/format.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/documents/engine.hpp"
#include "client/products/ui/items_form.hpp"
#include "client/products/items_local.hpp"
#include "client/shell/data_table.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::products::ui {

using namespace web::html;

namespace {

// Looks the ItemService up in the core's service registry on each call; every handler below
// reaches the catalogue only through this.
ItemService& service(shell::RequestContext& ctx) { return ctx.core.services().get<ItemService>(); }

// An absent tipo parameter and "all" both mean no filter. Any other code is decoded by the
// document engine, the same code set that lineKindCode writes into the kind select's option values
// in listPage.
std::optional<ItemKind> kindFilter(const std::string& code) {
  if (code == "all" || code.empty()) return std::nullopt;
  return documents::lineKindFromCode(code);
}

// The list's address with its own parameters (search, kind, paging, sort), without the panel's.
std::string listAddress(const web::Request& req) {
  // The panel's own parameters (novo, editar) and the aviso notice are not in this list. Links
  // built from this address, and the form's returnTo, therefore reopen the list as it was, without
  // reopening the panel.
  return shell::listAddress("/produtos", req, {"q", "tipo", "pagina", "linhas", "ordem", "dir"});
}

using shell::withParam;

// Reads the whole catalogue, not a page, because refreshItemValues needs every existing code to
// keep a new product's automatic code in step.
std::vector<std::string> allCodes(shell::RequestContext& ctx) {
  std::vector<std::string> codes;
  for (const auto& it : service(ctx).list(ctx.core)) codes.push_back(it.code);
  return codes;
}

// A zero VAT rate is shown as "Isento", followed by the item's exemption code when it has one. Any
// other rate goes through the document engine's percent formatting.
std::string vatCell(shell::RequestContext& ctx, const Item& it) {
  const double rate = vatRateOf(ctx.tenant(), it.taxRateId);
  if (rate == 0) return "Isento" + (it.exemptionCode ? " " + *it.exemptionCode : std::string());
  return documents::percentText(rate);
}

// The dialog's aria-labelledby points at the h2 id given below. The data-item-sheet and
// data-autoopen markers are left for the page's client code, so the panel is open as soon as the
// page shows it.
Node sheet(const std::string& titleText, Node formNode) {
  Node d = el("dialog").id("produto-painel").cls("item-sheet").attr("aria-labelledby", "produto-painel-titulo");
  d.attr("data-item-sheet", "").attr("data-autoopen", "");
  d(div().cls("item-sheet__header")(h2(titleText).id("produto-painel-titulo"),
                                    button()(shell::icon("x")).cls("icon-button").attr("type", "button")
                                        .attr("aria-label", "Fechar").attr("data-dialog-close", "")),
    std::move(formNode));
  return d;
}

// The count is widened to double only to reuse the quantity formatter. The id goes out as
// data-chip.
Node chip(const std::string& labelText, long long value, std::string_view tone, std::string_view id) {
  return div().cls("item-chip item-chip--" + std::string(tone)).attr("data-chip", std::string(id))(
      span(labelText).cls("item-chip__label"), strong(core::formatQuantity(static_cast<double>(value))));
}

// The table region: the table, an empty state, or the error with a retry.
Node listRegion(shell::RequestContext& ctx, const ItemStats& stats) {
  const std::string q = ctx.req.queryParam("q");
  const std::string kind = ctx.req.queryParam("tipo");
  const bool writer = shell::can(ctx, core::perm::itemsWrite);
  const bool inventory = shell::moduleEnabled(ctx, core::module::inventory);
  // produtos-lista is the hx-target and hx-select of the search box, the kind select and the retry
  // link. Each of them fetches the whole /produtos page and swaps in only this element, so the id
  // must stay as it is.
  Node region = div().id("produtos-lista").cls("items__list");

  shell::DataTable t;
  t.key = "items";
  t.caption = "Produtos";
  // The paging and sort state comes from the request, with "code" as the sort used when none is
  // given. The same state is passed to the service query, so the table and the query agree.
  t.state = shell::tableState(ctx.req, "code");
  t.url = listAddress(ctx.req);
  ItemPage page;
  try {
    page = service(ctx).page(ctx.core, q, kindFilter(kind),
                             {t.state.page, t.state.pageSize, t.state.sort, t.state.descending});
  } catch (const core::AppError& e) {
    region.add(div().cls("panel item-error").attr("role", "alert")(
        shell::icon("circle-alert"), p(e.message()),
        a(t.url).cls("btn").attr("hx-get", t.url).attr("hx-target", "#produtos-lista")
            .attr("hx-select", "#produtos-lista").attr("hx-swap", "outerHTML")(shell::icon("refresh-cw"), text("Tentar de novo"))));
    return region;
  }
  if (page.total == 0) {
    Node empty = div().cls("empty-state items__empty");
    // stats.total tells an empty catalogue, which offers the add button to writers, apart from a
    // search or kind filter that matched nothing.
    if (stats.total == 0) {
      empty(shell::icon("package", "icon--lg"), h2("Nenhum produto registado"),
            p("Comece por registar os seus produtos e serviços para emitir faturas."));
      if (writer) empty.add(a(withParam(listAddress(ctx.req), "novo=1")).cls("btn btn--primary")(shell::icon("plus"), text("Adicionar produto")));
    } else {
      empty(h2("Nenhum produto corresponde à pesquisa"), p("Altere a pesquisa ou o tipo para ver mais resultados."));
    }
    region.add(div().cls("panel")(std::move(empty)));
    return region;
  }

  t.total = static_cast<long>(page.total);
  t.columns = {{"code", "Código", false, true, false},
               {"name", "Designação", false, true},
               {"kind", "Tipo", false, true},
               {"unit", "Un.", false, true, true, true, "Unidade"},
               {"price", "Preço", true, true},
               {"taxRateId", "IVA", false, false}};
  // The stock column is only added with the inventory module on, between the VAT and status
  // columns.
  if (inventory) t.columns.push_back({"stock", "Stock", true, true});
  t.columns.push_back({"active", "Estado", false, true});
  for (const auto& it : page.rows) {
    shell::TableRow row;
    row.id = it.id;
    // Only writers get a row link, built as the list address plus editar with the percent-encoded
    // id. Because the code cell and the card both depend on row.href, readers see plain text and
    // non-link cards.
    if (writer) row.href = withParam(listAddress(ctx.req), "editar=" + web::percentEncode(it.id));
    row.cells["code"] = writer ? a(row.href).cls("items__code").text(it.code) : strong(it.code);
    row.cells["name"] = text(it.name);
    row.cells["kind"] = text(std::string(itemKindLabel(it.kind)));
    row.cells["unit"] = text(it.unit);
    row.cells["price"] = text(core::formatMoney(it.price));
    row.cells["taxRateId"] = text(vatCell(ctx, it));
    // Only the product kind shows stock; a product with no stock value shows 0, and other kinds
    // show a dash.
    row.cells["stock"] = text(it.kind == ItemKind::product ? core::formatQuantity(it.stock.value_or(0)) : "—");
    row.cells["active"] = it.active ? span("Ativo").cls("badge tone-success") : span("Inativo").cls("badge tone-neutral");
    // _card is not one of the columns. It is read only by the card lambda below through at(),
    // which would throw if a row lacked it, so every row sets it.
    row.cells["_card"] = fragment(strong(it.name), span(it.code + " · " + it.unit).cls("muted small"),
                                  span(core::formatMoney(it.price)).cls("items__card-price"));
    t.rows.push_back(std::move(row));
  }
  t.card = [](const shell::TableRow& row) {
    // Row links are empty for readers, so their cards become divs, not anchors.
    Node card = row.href.empty() ? div() : a(row.href);
    card.cls("data-card item-card");
    card.add(Node(row.cells.at("_card")));
    return card;
  };
  region.add(shell::renderDataTable(ctx, t));
  return region;
}

}  // namespace

web::Response listPage(shell::RequestContext& ctx) {
  const bool writer = shell::can(ctx, core::perm::itemsWrite);
  const std::string q = ctx.req.queryParam("q");
  const std::string kind = ctx.req.queryParam("tipo");
  ItemStats stats;
  // A failure here is dropped, so the chips show the ItemStats defaults. listRegion makes its own
  // query, which shows the error.
  try {
    stats = service(ctx).stats(ctx.core);
  } catch (const core::AppError&) {
    // The table below shows the error with its retry.
  }

  Node actions = div().cls("actions");
  if (shell::moduleEnabled(ctx, core::module::inventory)) {
    actions.add(a("/inventario").cls("btn")(shell::icon("package"), text("Stock e movimentos")));
  }
  if (writer) {
    // The import dialog comes from its own screens and is added to the page while open.
    actions.add(button()(shell::icon("upload"), text("Importar de Excel")).cls("btn").attr("type", "button")
                    .attr("hx-get", "/importar/produtos").attr("hx-target", "body").attr("hx-swap", "beforeend")
                    .attr("data-import-open", ""));
  }
  Node page = div().cls("page items");
  page.add(header().cls("items__header")(
      div()(h1("Produtos"), p("Gira os seus produtos e serviços.").cls("muted")), std::move(actions)));
  page.add(section().cls("item-chips").attr("aria-label", "Resumo do catálogo")(
      h2("Resumo do catálogo").cls("sr-only"), chip("Total", stats.total, "neutral", "total"),
      chip("Ativos", stats.active, "success", "active"), chip("Inativos", stats.total - stats.active, "danger", "inactive")));

  Node search = input("search", "q").id("produtos-pesquisa").attr("value", q).attr("placeholder", "Pesquisar produto")
                    .attr("aria-label", "Pesquisar produto").attr("autocomplete", "off");
  // The search waits 300 ms after typing and pulls the kind select in through hx-include; the
  // select includes the search the same way, so each request carries both q and tipo. hx-push-url
  // puts them in the address that later listAddress calls read. hx-sync replace drops an older
  // search still in flight.
  search.attr("hx-get", "/produtos").attr("hx-trigger", "input changed delay:300ms, search")
      .attr("hx-target", "#produtos-lista").attr("hx-select", "#produtos-lista").attr("hx-swap", "outerHTML")
      .attr("hx-push-url", "true").attr("hx-include", "#produtos-tipo").attr("hx-sync", "this:replace");
  Node kindSelect = select().attr("name", "tipo").id("produtos-tipo").attr("aria-label", "Tipo de produto");
  kindSelect.attr("hx-get", "/produtos").attr("hx-trigger", "change").attr("hx-target", "#produtos-lista")
      .attr("hx-select", "#produtos-lista").attr("hx-swap", "outerHTML").attr("hx-push-url", "true")
      .attr("hx-include", "#produtos-pesquisa");
  kindSelect.add(option("Todos").attr("value", "all").flag("selected", kindFilter(kind) == std::nullopt));
  for (auto k : {ItemKind::product, ItemKind::digital, ItemKind::service}) {
    const std::string code(documents::lineKindCode(k));
    kindSelect.add(option(std::string(itemKindLabel(k))).attr("value", code).flag("selected", code == kind));
  }
  Node toolbar = div().cls("items__toolbar")(label().cls("search-box items__search")(shell::icon("search"), std::move(search)),
                                             std::move(kindSelect));
  if (writer) {
    toolbar.add(a(withParam(listAddress(ctx.req), "novo=1")).cls("btn btn--primary").attr("data-new-item", "")(
        shell::icon("plus"), text("Adicionar")));
  }
  page.add(std::move(toolbar));
  page.add(listRegion(ctx, stats));

  // save redirects with aviso=guardado, and the hidden element carries the message for the client
  // to show.
  if (ctx.req.queryParam("aviso") == "guardado") page.add(div().attr("hidden", "").attr("data-item-flash", "Produto guardado."));
  // novo wins over editar when both are present, and both are ignored for users who cannot write.
  if (writer && ctx.req.queryParam("novo") == "1") {
    ItemFormState s;
    s.values = newItemValues(ctx);
    // returnTo keeps the current search, filter and page, so a successful save lands back on the
    // same view.
    s.values.returnTo = listAddress(ctx.req);
    // A new product gets its defaults refreshed against all existing codes, which fills in the
    // automatic code before the first draw.
    refreshItemValues(ctx, s.values, allCodes(ctx));
    page.add(sheet("Novo produto", itemForm(ctx, s)));
  } else if (const std::string id = ctx.req.queryParam("editar"); writer && !id.empty()) {
    try {
      ItemFormState s;
      // An edit starts from the stored item as it is, without a refresh. A failed load, such as an
      // unknown id, becomes a hidden data-item-error element, not a panel.
      s.values = itemValues(service(ctx).get(ctx.core, id));
      s.values.returnTo = listAddress(ctx.req);
      page.add(sheet("Editar produto", itemForm(ctx, s)));
    } catch (const core::AppError& e) {
      page.add(div().attr("hidden", "").attr("data-item-error", e.message()));
    }
  }
  return shell::layoutPage(ctx, {.title = "Produtos · Nimbora+"}, std::move(page));
}

// POST /produtos/formulario: the form drawn again after a choice (kind, rate, taxes, suggestion).
web::Response formRefresh(shell::RequestContext& ctx) {
  ItemFormState s;
  s.values = itemValuesFromRequest(ctx.req);
  // Only a new product, one without an id, passes the catalogue's codes; an edit passes none, as
  // refreshItemValues' contract says.
  refreshItemValues(ctx, s.values, s.values.id ? std::vector<std::string>{} : allCodes(ctx));
  return web::Response::html(itemForm(ctx, s).str());
}

// POST /produtos/sugestao: the similar-name offer for the name being typed.
web::Response suggestion(shell::RequestContext& ctx) {
  return web::Response::html(suggestionSlot(ctx, itemValuesFromRequest(ctx.req)).str());
}

// POST /produtos/guardar: checks, then create or update; back to the list on success.
web::Response save(shell::RequestContext& ctx) {
  ItemFormState s;
  s.values = itemValuesFromRequest(ctx.req);
  // checkItemForm fills errors by field and returns an item only when there are none. Otherwise
  // the form below is redrawn with the values as typed and their messages.
  auto item = checkItemForm(ctx, s.values, s.errors);
  if (item) {
    try {
      saveItem(ctx.core, service(ctx), s.values.id, *item);
      // The notice goes on the returnTo address, so listPage shows the flash and the list as the
      // user left it.
      return shell::redirect(ctx, withParam(s.values.returnTo, "aviso=guardado"));
    } catch (const core::AppError& e) {
      // A duplicate code the user typed, or a refusal of the service: above the form.
      s.saveError = e.message();
    }
  }
  // On failed checks or a refused save, only the form is returned, without the panel around it.
  return web::Response::html(itemForm(ctx, s).str());
}

}  // namespace nimbora::products::ui
