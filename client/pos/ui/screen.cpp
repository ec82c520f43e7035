// "/vendas": the till. The server draws the states, the catalogue tiles and the dialogs; the cart
// lives in the page (pos.js), so a tap or a scan answers without a request. The totals come from
// the engine here (GET /vendas/totais) and "Concluir venda" is one request with the sale's key.
#include "client/pos/ui/screen.hpp"

#include <charconv>
#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

#include "client/core/app_error.hpp"
#include "client/core/format.hpp"
#include "client/core/permissions.hpp"
#include "client/documents/engine.hpp"
#include "client/pos/cash.hpp"
#include "client/pos/sale.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::pos::ui {

using namespace web::html;
using nlohmann::json;

namespace {

// The till's view of the chosen company; without its record, a new company's rates.
SaleCompany currentCompany(shell::RequestContext& ctx) {
  // With the tenant's record, the company's own facts are used. Without one, a default company
  // with the default tax rates is used, so tiles and totals still have rates.
  if (const auto* company = ctx.tenant()) return saleCompany(*company);
  companies::Company none;
  none.tax.taxRates = companies::defaultTaxRates();
  return saleCompany(none);
}

std::string toast(const std::string& message, std::string_view tone) {
  return json{{"message", message}, {"tone", std::string(tone)}}.dump(-1, ' ', true);
}

// A number typed in a form: digits with a point or a comma; empty reads as `fallback`.
double formNumber(const std::string& raw, const std::string& field, std::optional<double> fallback = 0.0) {
  // Spaces are dropped and commas become points, so "1 234,50" reads as 1234.5.
  std::string s;
  for (char c : raw)
    if (c != ' ') s += c == ',' ? '.' : c;
  // An empty field returns the fallback, which is 0 by default. A caller passing nullopt makes an
  // empty field an error instead.
  if (s.empty() && fallback) return *fallback;
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must parse and be finite: "12abc" stops early and "inf" is not finite, so both
  // are rejected with the field's name.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) {
    throw core::AppError("Valor inválido para " + field + ".", core::codes::validation);
  }
  return v;
}

// Gives the shortest form from to_chars, used for data attributes and input values, or "0" if the
// buffer is too small.
std::string numberText(double v) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : "0";
}

// Without a state, only the subtitle shows. With one, the badge gives the opening time, the
// figures span carries its own id, and the close button opens the dialog through its data
// attribute.
Node heading(const std::optional<CashState>& state) {
  Node head = header().cls("pos__header").id("pos-header");
  Node titles = div().cls("pos__titles")(h1("Registar Vendas"));
  if (!state) {
    titles.add(p("Ponto de venda e caixa.").cls("muted"));
    head.add(std::move(titles));
    return head;
  }
  titles.add(div().cls("pos__session")(
      span("Caixa aberta desde " + core::formatDateTime(state->session.openedAt)).cls("badge badge--dot tone-success"),
      span(std::to_string(state->summary.count) + " vendas · " + core::formatMoney(state->summary.total))
          .cls("muted")
          .id("pos-session-figures")));
  head.add(std::move(titles));
  head.add(button().cls("btn").attr("type", "button").attr("data-pos-close-open", "")(shell::icon("lock"),
                                                                                   span("Fechar caixa")));
  return head;
}

// Posts the float to /vendas/abrir and swaps the whole #pos. The button is disabled while the
// request is pending, so a double click sends only one open.
Node openCard() {
  return div().cls("panel pos__open")(
      div().cls("panel__body")(
          h2("Abrir a caixa"),
          p("Indique o fundo de maneio, o dinheiro que já está na gaveta, para começar a vender.").cls("muted"),
          form().attr("hx-post", "/vendas/abrir").attr("hx-target", "#pos").attr("hx-swap", "outerHTML")
              .attr("hx-disabled-elt", "find button")(
                  div().cls("field")(label("Fundo de maneio (Kz)").attr("for", "pos-float"),
                                     input("number", "fundo").id("pos-float").attr("min", "0").attr("step", "0.01")
                                         .attr("value", "0").attr("inputmode", "decimal").flag("required")),
                  button("Abrir caixa").cls("btn btn--primary").attr("type", "submit"))));
}

// Shows nothing when the item has no limit and "Sem stock" at 0 or below. The low style applies
// when the stock is at or below minStock: stock 3 with minStock 5 is low.
Node stockLine(const products::Item& item, const SaleCompany& company) {
  const auto limit = availableStock(item, company);
  if (!limit) return Node();
  if (*limit <= 0) return span("Sem stock").cls("pos-tile__stock pos-tile__stock--none");
  const bool low = item.minStock && *limit <= *item.minStock;
  return span(core::formatQuantity(*limit) + " " + item.unit).cls("pos-tile__stock").clsIf(low, "pos-tile__stock--low");
}

// Shortens the call to lineKindCode for the tiles' data-kind.
std::string_view kindCode(documents::LineKind k) { return documents::lineKindCode(k); }

}  // namespace

// Inactive items are skipped. Each tile's data attributes give the page what it needs to add the
// item to the cart without a request. data-gross is price × (1 + rate / 100) unrounded, while the
// visible price is rounded by priceWithVat.
Node catalogueGrid(const std::vector<products::Item>& items, const SaleCompany& company) {
  Node grid = div().cls("pos__grid").id("pos-grid").attr("role", "list");
  for (const auto& item : items) {
    if (!item.active) continue;
    const auto limit = availableStock(item, company);
    const LineTax tax = lineTax(item, company);
    Node tile = button().cls("pos-tile").attr("type", "button").attr("role", "listitem")
                    .attr("data-id", item.id).attr("data-code", item.code).attr("data-name", item.name)
                    .attr("data-kind", std::string(kindCode(item.kind))).attr("data-unit", item.unit)
                    .attr("data-gross", numberText(item.price * (1 + tax.rate / 100)));
    if (limit) tile.attr("data-stock", numberText(*limit));
    // A limited item at 0 or below is disabled; an item with no limit is never disabled.
    if (limit && *limit <= 0) tile.flag("disabled");
    tile(span(item.code).cls("pos-tile__code"), span(item.name).cls("pos-tile__name"),
         span(core::formatMoney(priceWithVat(item, company))).cls("pos-tile__price"), stockLine(item, company),
         span().cls("pos-tile__incart").attr("data-incart", "").flag("hidden"));
    grid.add(std::move(tile));
  }
  return grid;
}

namespace {

// The search box and kind filter are drawn either way. With no active item, the grid is replaced
// by a link to create the first product.
Node catalogueSection(const std::vector<products::Item>& items, const SaleCompany& company) {
  bool any = false;
  for (const auto& i : items) any = any || i.active;
  Node select_ = select().id("pos-kind").attr("name", "tipo");
  // Each filter value is either empty, for all kinds, or a kind's name.
  for (auto [value, text_] : {std::pair{"", "Todos"}, {"product", "Físicos"}, {"service", "Serviços"}, {"digital", "Digitais"}}) {
    select_.add(option(text_).attr("value", value));
  }
  Node sec = section().cls("panel pos__catalogue").attr("aria-label", "Catálogo")(
      div().cls("pos__tools")(
          div().cls("pos__search")(shell::icon("search", "icon--sm"),
                                   input("search", "q").id("pos-search").attr("placeholder", "Pesquisar ou ler o código do produto")
                                       .attr("aria-label", "Pesquisar ou ler o código do produto").attr("autocomplete", "off")
                                       .flag("autofocus")),
          div().cls("pos__kind")(label("Tipo").attr("for", "pos-kind"), std::move(select_))));
  if (!any) {
    sec.add(p().cls("pos__empty muted")(text("Ainda não há produtos. "), a("/produtos?novo=1").text("Crie o primeiro"), text(".")));
    return sec;
  }
  sec.add(catalogueGrid(items, company));
  sec.add(p("Nenhum produto corresponde à pesquisa.").cls("pos__empty muted").id("pos-no-match").flag("hidden"));
  return sec;
}

// Drawn empty: every total starts at 0, and the clear and charge buttons start disabled. Under an
// exempt policy the tax row is labelled with the company's exemption code instead of IVA.
Node cartPanel(const SaleCompany& company) {
  const bool exempt = company.policy.kind == documents::TaxKind::exempt;
  const std::string vatLabel = exempt ? "Isento (" + std::string(company.policy.code) + ")" : "IVA";
  return aside().cls("panel pos__cart").attr("aria-label", "Carrinho")(
      div().cls("pos__cart-body").id("pos-cart")(
          div().cls("panel__header")(h2("Carrinho"),
                                     button("Limpar").cls("btn btn--ghost btn--sm").attr("type", "button").attr("data-pos-clear", "")
                                         .flag("disabled")),
          div().cls("panel__body")(
              p("Toque num produto para o adicionar.").cls("muted pos__cart-empty").id("pos-cart-empty"),
              ul().cls("pos__lines").id("pos-lines"),
              div().cls("field pos__discount")(label("Desconto (%)").attr("for", "pos-discount"),
                                               input("number", "desconto").id("pos-discount").attr("min", "0").attr("max", "100")
                                                   .attr("step", "0.01").attr("value", "0").attr("inputmode", "decimal")),
              dl().cls("pos__totals").id("pos-totals")(
                  div()(dt("Base"), dd(core::formatMoney(0)).attr("data-total", "net")),
                  div()(dt(vatLabel), dd(core::formatMoney(0)).attr("data-total", "tax")),
                  div().cls("pos__grand")(dt("Total"), dd(core::formatMoney(0)).attr("data-total", "total"))),
              button("Cobrar " + core::formatMoney(0)).cls("btn btn--primary btn--lg pos__charge").id("pos-charge")
                  .attr("type", "button").flag("disabled"),
              p("Emite uma Fatura-Recibo a Consumidor Final.").cls("small muted pos__note"))),
      div().cls("pos__done").id("pos-done").flag("hidden"));
}

// One radio per payment method, with the first one checked, so the form always has a method. Its
// value is the method's text, which completeSale checks with isPaymentMethod.
Node payDialog() {
  Node methods = fieldset().cls("pos__methods")(legend("Forma de pagamento"));
  bool first = true;
  for (auto m : paymentMethods) {
    Node radio = input("radio", "metodo").attr("value", std::string(m));
    if (first) radio.flag("checked");
    first = false;
    methods.add(label().cls("pos__method")(std::move(radio), span(std::string(m))));
  }
  return el("dialog").id("pos-pay").attr("aria-labelledby", "pos-pay-title")(
      div().cls("dialog__header")(h2("Cobrar venda").id("pos-pay-title"),
                                  button().cls("btn btn--ghost btn--sm").attr("type", "button").attr("data-pos-dismiss", "")
                                      .attr("aria-label", "Fechar")(shell::icon("x"))),
      div().cls("dialog__body")(
          p().cls("pos__pay-total")(span("Total").cls("muted"), strong("").id("pos-pay-total")), std::move(methods),
          div().cls("pos__cash").id("pos-cash")(
              div().cls("field")(label("Valor recebido").attr("for", "pos-received"),
                                 input("number", "recebido").id("pos-received").attr("min", "0").attr("step", "0.01")
                                     .attr("inputmode", "decimal")),
              p().cls("pos__change")(span("Troco").cls("muted"), strong("").id("pos-change")),
              p("O valor recebido é inferior ao total.").cls("pos__short").id("pos-short").attr("role", "alert").flag("hidden"))),
      div().cls("dialog__footer")(
          button("Cancelar").cls("btn").attr("type", "button").attr("data-pos-dismiss", ""),
          button("Concluir venda").cls("btn btn--primary").id("pos-finish").attr("type", "button")));
}

// The body is an empty holder with the id pos-close-body; closeForm draws the close form
// separately.
Node closeDialog() {
  return el("dialog").id("pos-close").attr("aria-labelledby", "pos-close-title")(
      div().cls("dialog__header")(h2("Fechar caixa").id("pos-close-title"),
                                  button().cls("btn btn--ghost btn--sm").attr("type", "button").attr("data-pos-dismiss", "")
                                      .attr("aria-label", "Fechar")(shell::icon("x"))),
      div().id("pos-close-body"));
}

// Keeps the #pos id so its retry button can fetch /vendas, select the new #pos and swap it in
// place of this panel.
Node errorPanel(const std::string& detail) {
  return div().cls("page pos").id("pos")(
      heading(std::nullopt),
      div().cls("guard-panel panel panel__body").attr("role", "alert")(
          shell::icon("circle-alert"), h2("Não foi possível carregar a caixa"), p(detail).cls("muted"),
          button("Tentar de novo").cls("btn btn--primary").attr("type", "button").attr("hx-get", "/vendas")
              .attr("hx-select", "#pos").attr("hx-target", "#pos").attr("hx-swap", "outerHTML")));
}

}  // namespace

// A failure to read the session becomes an error panel instead of a failed page: an AppError shows
// its own message, anything else a generic one. With no open session, only the open card is drawn
// and the catalogue is not read. An open session is drawn with its id in data-pos-open.
Node posContent(shell::RequestContext& ctx) {
  std::optional<CashState> state;
  try {
    state = ctx.core.services().get<CashService>().current(ctx.core);
  } catch (const core::AppError& e) {
    return errorPanel(e.message());
  } catch (const std::exception&) {
    return errorPanel("Tente de novo dentro de momentos.");
  }
  if (!state) return div().cls("page pos").id("pos")(heading(state), openCard());

  const SaleCompany company = currentCompany(ctx);
  const auto items = catalogue(ctx.core);
  return div().cls("page pos").id("pos").attr("data-pos-open", state->session.id)(
      heading(state), div().cls("pos__layout")(catalogueSection(items, company), cartPanel(company)), payDialog(),
      closeDialog());
}

// Reads the session again, so after a sale the figures include that sale. Unlike in posContent,
// errors here are not caught.
Node headerFor(shell::RequestContext& ctx) { return heading(ctx.core.services().get<CashService>().current(ctx.core)); }

// One row per payment method, then the float and the expected cash. The counted input starts at
// the expected amount, so closing without editing records no difference.
Node closeSummary(const CashState& state) {
  Node rows = dl().cls("pos__summary")(
      div()(dt("Vendas"), dd(std::to_string(state.summary.count) + " · " + core::formatMoney(state.summary.total))));
  for (const auto& m : state.summary.byMethod) rows.add(div().cls("pos__summary-method")(dt(m.method), dd(core::formatMoney(m.total))));
  rows.add(div()(dt("Fundo de maneio"), dd(core::formatMoney(state.session.openingFloat))));
  rows.add(div().cls("pos__grand")(dt("Numerário esperado"), dd(core::formatMoney(state.summary.expectedCash))));
  return form().attr("hx-post", "/vendas/fechar").attr("hx-target", "#pos").attr("hx-swap", "outerHTML")
      .attr("hx-disabled-elt", "find button[type=submit]").attr("data-expected", numberText(state.summary.expectedCash))(
          div().cls("dialog__body")(
              std::move(rows),
              div().cls("field")(label("Numerário contado na gaveta").attr("for", "pos-counted"),
                                 input("number", "contado").id("pos-counted").attr("min", "0").attr("step", "0.01")
                                     .attr("inputmode", "decimal").attr("value", numberText(state.summary.expectedCash))
                                     .flag("required"),
                                 span("Conte o dinheiro e indique o valor.").cls("hint")),
              p("Sem diferenças.").cls("pos__difference").id("pos-difference").attr("aria-live", "polite")),
          div().cls("dialog__footer")(button("Cancelar").cls("btn").attr("type", "button").attr("data-pos-dismiss", ""),
                                      button("Fechar caixa").cls("btn btn--primary").attr("type", "submit")));
}

// Shows the payment method as empty text when the document has none.
Node saleDone(const documents::Document& doc) {
  return div().cls("pos__done").id("pos-done")(
      div().cls("panel__body pos__done-body").attr("role", "status")(
          shell::icon("circle-check"), h2("Venda concluída"), p(doc.fullNumber).cls("pos__done-number"),
          p(core::formatMoney(doc.total, doc.currency)).cls("pos__done-total"),
          p(doc.paymentMethod.value_or("")).cls("muted"),
          div().cls("pos__done-actions")(
              a("/documentos/" + doc.id).cls("btn")(shell::icon("file-text"), span("Ver fatura")),
              button("Nova venda").cls("btn btn--primary").attr("type", "button").attr("data-pos-new", ""))));
}

// ---- Handlers ----

namespace {

// A full page in the layout, shown in place of the till when the profile lacks the permission.
web::Response noPermission(shell::RequestContext& ctx) {
  return shell::layoutPage(ctx, {.title = "Registar Vendas · Nimbora+"},
                           div().cls("page")(div().cls("guard-panel panel panel__body")(
                               shell::icon("lock"), h1("Sem permissão"),
                               p("O seu perfil não permite registar vendas.").cls("muted"))));
}

}  // namespace

// Checks the same documentsCreate permission that the services require, before anything is read.
web::Response posPage(shell::RequestContext& ctx) {
  if (!shell::can(ctx, core::perm::documentsCreate)) return noPermission(ctx);
  return shell::layoutPage(ctx, {.title = "Registar Vendas · Nimbora+"}, posContent(ctx));
}

// An empty float reads as 0. Errors from open propagate out of the handler. On success, the whole
// #pos is redrawn in the open state with a success toast.
web::Response openTill(shell::RequestContext& ctx) {
  const double amount = formNumber(ctx.req.formValue("fundo"), "o fundo de maneio");
  ctx.core.services().get<CashService>().open(ctx.core, amount);
  auto r = web::Response::html(posContent(ctx).str());
  r.hxTrigger("toast", toast("Caixa aberta.", "success"));
  return r;
}

// Returns just the close form as a fragment. With no open session it throws invalidState.
web::Response closeForm(shell::RequestContext& ctx) {
  auto state = ctx.core.services().get<CashService>().current(ctx.core);
  if (!state) throw core::AppError("Não há caixa aberta.", core::codes::invalidState);
  return web::Response::html(closeSummary(*state).str());
}

// The counted value is required, with no fallback. The difference is counted − expected, rounded:
// counted 5000 against expected 5140 gives −140 and a warning toast, and exactly 0 gives a success
// toast.
web::Response closeTill(shell::RequestContext& ctx) {
  const double counted = formNumber(ctx.req.formValue("contado"), "o valor contado", std::nullopt);
  const auto closed = ctx.core.services().get<CashService>().close(ctx.core, counted);
  const double diff = documents::roundMoney(closed.session.countedCash.value_or(0) - closed.session.expectedCash.value_or(0));
  const std::string message =
      diff == 0 ? "Caixa fechada sem diferenças." : "Caixa fechada com diferença de " + core::formatMoney(diff) + ".";
  auto r = web::Response::html(posContent(ctx).str());
  r.hxTrigger("toast", toast(message, diff == 0 ? "success" : "warning"));
  return r;
}

namespace {

// Each linha value is itemId:quantity, split at the last colon so an id may itself contain colons:
// "p-7:2,5" gives item p-7 and quantity 2.5. An empty quantity reads as 0, which saleLines
// rejects.
std::vector<CartEntry> cartFrom(const web::Params& params) {
  std::vector<CartEntry> cart;
  auto [from, to] = params.equal_range("linha");
  for (auto it = from; it != to; ++it) {
    const auto& v = it->second;
    const auto colon = v.rfind(':');
    if (colon == std::string::npos) throw core::AppError("Linha inválida.", core::codes::validation);
    cart.push_back({v.substr(0, colon), formNumber(v.substr(colon + 1), "a quantidade")});
  }
  return cart;
}

}  // namespace

// The cart comes from the query string, and an empty desconto reads as 0. The JSON gives each
// total both as a number and as formatted text.
web::Response totals(shell::RequestContext& ctx) {
  const auto cart = cartFrom(ctx.req.query);
  const double discount = formNumber(ctx.req.queryParam("desconto"), "o desconto");
  const auto t = ctx.core.services().get<SaleService>().quote(ctx.core, cart, discount);
  const json out{{"net", t.net},
                 {"tax", t.tax},
                 {"total", t.total},
                 {"netText", core::formatMoney(t.net)},
                 {"taxText", core::formatMoney(t.tax)},
                 {"totalText", core::formatMoney(t.total)}};
  return web::Response::json(out.dump());
}

// The fields map straight onto the request. completeSale, not this handler, refuses an empty cart,
// a bad key or an unknown method.
web::Response finishSale(shell::RequestContext& ctx) {
  SaleRequest request;
  request.key = ctx.req.formValue("chave");
  request.cart = cartFrom(ctx.req.form);
  request.discountPct = formNumber(ctx.req.formValue("desconto"), "o desconto");
  request.method = ctx.req.formValue("metodo");
  const auto result = ctx.core.services().get<SaleService>().completeSale(ctx.core, request);
  // The header with the session's new figures, the completed view and the tiles as the stock now
  // stands; the page puts each in place by id.
  const SaleCompany company = currentCompany(ctx);
  // Built after completeSale returns, so the header's figures and the tiles' stock are read after
  // the sale's transaction.
  Node out = fragment(headerFor(ctx), saleDone(result.document), catalogueGrid(catalogue(ctx.core), company));
  auto r = web::Response::html(out.str());
  // The issued document's id also goes out in this header, for repeated and new sales alike.
  r.header("X-Nimbora-Document", result.document.id);
  return r;
}


}  // namespace nimbora::pos::ui
