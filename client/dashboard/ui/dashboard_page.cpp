// The start page: the month's figures, receivables, the "Atenção" findings, the charts and
// lists, the set-up checklist and the company's data.
#include <algorithm>
#include <cmath>

#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/format.hpp"
#include "client/core/permissions.hpp"
#include "client/dashboard/dashboard.hpp"
#include "client/dashboard/ui/charts.hpp"
#include "client/dashboard/ui/pages.hpp"
#include "client/documents/engine.hpp"
#include "client/documents/ui/document_ui.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"
#include "client/web/http.hpp"

namespace nimbora::dashboard::ui {

using namespace web::html;

namespace {

// Each handler reaches the dashboard through the DashboardService registered in the core's service
// registry.
DashboardService& service(shell::RequestContext& ctx) { return ctx.core.services().get<DashboardService>(); }

// Rounds to a whole number before formatting, so a share of 33.4 reads as 33.
std::string wholePercent(double share) { return core::formatPercent(std::round(share)); }

// A bar's width: at least 2 % so a small share still shows.
std::string barWidth(double share) {
  // Clamps the share to 2–100, truncates it to one decimal, then keeps the first five characters
  // of std::to_string's six-decimal text. 37.25 becomes 37.2, printed "37.200000" and kept as
  // "37.20"; 100 gives "100.0".
  return "width:" + std::to_string(static_cast<int>(std::max(2.0, std::min(100.0, share)) * 10) / 10.0).substr(0, 5) + "%";
}

// The frame shared by the panels: a header with title, subtitle and an action (an empty Node by
// default), then the body inside panel__body.
Node panel(const std::string& titleText, const std::string& subtitle, Node body, Node action = {}) {
  Node head = div().cls("panel__header")(div()(h2(titleText), p(subtitle).cls("muted small")));
  head.add(std::move(action));
  return section().cls("panel dash-panel")(std::move(head), div().cls("panel__body")(std::move(body)));
}

// A figure tile. With an href the whole tile becomes a link, and danger adds the danger modifier
// to the value only.
Node tile(const std::string& labelText, const std::string& value, const std::string& note, const std::string& href = {},
          bool danger = false) {
  Node v = div(value).cls("dash-tile__value");
  v.clsIf(danger, "dash-tile__value--danger");
  Node body = fragment(div(labelText).cls("dash-tile__label"), std::move(v), div(note).cls("dash-tile__note muted small"));
  if (href.empty()) return div().cls("dash-tile")(std::move(body));
  return a(href).cls("dash-tile dash-tile--link")(std::move(body));
}

Node emptyLine(const std::string& message, Node action = {}) {
  return div().cls("dash-empty")(p(message).cls("muted"), std::move(action));
}

// The set-up checklist returns an empty Node once both steps are done. Only the first unfinished
// step gets the primary button. With no product and no issued invoice, "Criar produto" is primary
// and "Emitir agora" is plain.
Node checklist(const Summary& s) {
  struct Step {
    const char* title;
    const char* detail;
    bool done;
    const char* action;
    const char* href;
  };
  const Step steps[] = {
      {"Registar o primeiro produto", "Produtos físicos, digitais ou serviços. A base das suas faturas.", s.itemsCount > 0,
       "Criar produto", "/produtos?novo=1"},
      {"Emitir a primeira fatura", "Faça a primeira venda no ponto de venda ou emita uma fatura na área de Emissão.",
       s.hasIssuedInvoice, "Emitir agora", "/documentos/novo"},
  };
  int done = 0;
  for (const auto& st : steps) done += st.done ? 1 : 0;
  if (done == 2) return {};
  Node list = ol().cls("dash-steps");
  bool primaryGiven = false;
  for (const auto& st : steps) {
    Node item = li().cls("dash-step");
    item.clsIf(st.done, "dash-step--done");
    Node textBox = div().cls("dash-step__text")(st.done ? Node(el("s")(strong(st.title))) : strong(st.title),
                                                p(st.detail).cls("muted small"));
    // A done step shows a check icon; an open step shows its position in the array, where &st -
    // steps + 1 gives 1 and then 2.
    item.add(st.done ? shell::icon("circle-check", "dash-step__icon") : span(std::to_string(&st - steps + 1)).cls("dash-step__n"));
    item.add(std::move(textBox));
    if (st.done) {
      item.add(span("Concluído").cls("badge tone-success"));
    } else {
      const bool primary = !primaryGiven;
      primaryGiven = true;
      item.add(a(st.href).cls(primary ? "btn btn--primary btn--sm" : "btn btn--sm")(text(st.action)));
    }
    list.add(std::move(item));
  }
  return section().cls("panel dash-checklist").attr("aria-labelledby", "dash-checklist-title")(
      div().cls("panel__header")(div()(h2("Configure o seu negócio").id("dash-checklist-title"),
                                       p("Complete os passos abaixo para começar a faturar e a vender online.").cls("muted small")),
                                 span(std::to_string(done) + "/2 concluídos").cls("badge tone-brand")),
      div().cls("panel__body")(std::move(list)));
}

// One row per document. withBadges adds the status and AGT cells, matching the two extra header
// cells in documentTable.
Node documentRow(const documents::Document& d, bool withBadges) {
  Node row = tr()(td()(a("/documentos/" + d.id)(text(d.fullNumber))), td(core::consumerName(d.customerName)),
                  td(core::formatDate(d.issueDate)).cls("num"), td(core::formatMoney(d.total, d.currency)).cls("num"));
  if (withBadges) {
    row.add(td()(documents::ui::statusBadge(d)));
    // A voided document whose AGT status is still pending gets an empty AGT cell instead of a
    // badge.
    const bool hideAgt = d.status == documents::DocumentStatus::void_ && d.agtStatus == documents::AgtStatus::pending;
    row.add(td()(hideAgt ? Node() : documents::ui::agtBadge(d)));
  }
  return row;
}

// The same withBadges flag goes to the header and to every row, so the column counts match.
Node documentTable(const std::vector<documents::Document>& docs, bool withBadges, const std::string& captionText) {
  Node head = tr()(th("Número").attr("scope", "col"), th("Cliente").attr("scope", "col"), th("Data").attr("scope", "col").cls("num"),
                   th("Total").attr("scope", "col").cls("num"));
  if (withBadges) {
    head.add(th("Estado").attr("scope", "col"));
    head.add(th("AGT").attr("scope", "col"));
  }
  Node body = tbody();
  for (const auto& d : docs) body.add(documentRow(d, withBadges));
  return div().cls("table-scroll")(table().cls("dash-table")(caption(captionText), thead()(std::move(head)), std::move(body)));
}

// The sum feeds both the screen-reader description and the table footer. asTable chooses a plain
// table with a total row; otherwise it draws a 900-unit chart with every bar labelled.
Node salesBody(const Summary& s, bool asTable) {
  double sum = 0;
  for (const auto& m : s.sales) sum += m.total;
  const std::string description = "Gráfico de barras com as vendas mensais. Total de " + core::formatMoney(sum) + ".";
  if (asTable) {
    Node body = tbody();
    for (const auto& m : s.sales) body.add(tr()(th(m.key).attr("scope", "row"), td(core::formatMoney(m.total)).cls("num")));
    return table().cls("dash-table")(caption("Vendas dos últimos 12 meses"),
                                     thead()(tr()(th("Mês").attr("scope", "col"), th("Vendas").attr("scope", "col").cls("num"))),
                                     std::move(body),
                                     tfoot()(tr()(th("Total").attr("scope", "row"), td(core::formatMoney(sum)).cls("num"))));
  }
  std::vector<Bar> bars;
  // Each month becomes a bar: its label on the axis, the label with the amount as tooltip, and the
  // total as height.
  for (const auto& m : s.sales) bars.push_back({m.label, m.label + ": " + core::formatMoney(m.total), m.total});
  return barChart(bars, {description, 1, 900});
}

Node salesPanel(const Summary& s, bool asTable) {
  // The button asks the server for the other view. From the chart it requests ?ver=tabela, and
  // from the table the bare path. htmx then swaps the whole #dash-vendas element, which is why the
  // panel below carries that id.
  Node toggle = button()(text(asTable ? "Ver gráfico" : "Ver tabela"))
                    .cls("btn btn--ghost btn--sm")
                    .attr("type", "button")
                    .attr("hx-get", std::string("/painel/vendas") + (asTable ? "" : "?ver=tabela"))
                    .attr("hx-target", "#dash-vendas")
                    .attr("hx-swap", "outerHTML");
  return panel("Vendas dos últimos 12 meses",
               "Base tributável de faturas, faturas-recibo e notas de débito, líquida de notas de crédito.",
               salesBody(s, asTable), std::move(toggle))
      .id("dash-vendas");
}

// When the daily totals add up to zero, the panel shows an empty state; the link to issue an FR
// appears only for users allowed to create documents. Otherwise it draws a 560-unit chart labelled
// on every other day, plus a visually hidden table of the same figures.
Node dailyPanel(shell::RequestContext& ctx, const Summary& s) {
  double sum = 0;
  for (const auto& d : s.daily) sum += d.total;
  Node body;
  if (sum == 0) {
    Node action;
    if (shell::can(ctx, core::perm::documentsCreate))
      action = a("/documentos/novo?tipo=FR").cls("btn btn--sm")(text("Emitir a primeira fatura"));
    body = emptyLine("Ainda sem vendas pagas neste período.", std::move(action));
  } else {
    std::vector<Bar> bars;
    for (const auto& d : s.daily) bars.push_back({d.label, d.label + ": " + core::formatMoney(d.total), d.total});
    const std::string description =
        "Gráfico de barras com o total pago por dia nos últimos 14 dias. Total de " + core::formatMoney(sum) + ".";
    Node table_ = table().cls("sr-only")(caption("Total pago por dia"),
                                         thead()(tr()(th("Dia").attr("scope", "col"), th("Total").attr("scope", "col"))));
    Node rows = tbody();
    for (const auto& d : s.daily) rows.add(tr()(th(d.label).attr("scope", "row"), td(core::formatMoney(d.total))));
    table_.add(std::move(rows));
    body = fragment(barChart(bars, {description, 2, 560}), std::move(table_));
  }
  return panel("Faturação dos últimos 14 dias", "Total pago por dia (apenas FR)", std::move(body));
}

// Each bar's width uses the share rounded to a whole number, and the hidden text gives the same
// rounded percentage for screen readers.
Node methodsPanel(const Summary& s) {
  Node body;
  if (s.methods.empty()) {
    body = emptyLine("Sem pagamentos registados este mês.");
  } else {
    Node list = ul().cls("dash-bars");
    for (const auto& m : s.methods) {
      list.add(li()(div().cls("dash-bars__row")(span(m.method), strong(core::formatMoney(m.total)).cls("num")),
                    div().cls("dash-bars__track").attr("aria-hidden", "true")(
                        div().cls("dash-bars__fill").attr("style", barWidth(std::round(m.share)))),
                    span(wholePercent(m.share)).cls("sr-only")));
    }
    body = std::move(list);
  }
  return panel("Métodos de pagamento", "Este mês (apenas FR)", std::move(body));
}

// An empty month shows a message, with an issue link only for users who may create documents.
// Otherwise it shows a table without the badge columns.
Node transactionsPanel(shell::RequestContext& ctx, const Summary& s) {
  Node body;
  if (s.recentTransactions.empty()) {
    Node action;
    if (shell::can(ctx, core::perm::documentsCreate)) action = a("/documentos/novo").cls("btn btn--sm")(text("Emitir fatura"));
    body = emptyLine("Nenhuma transação este mês.", std::move(action));
  } else {
    body = documentTable(s.recentTransactions, false, "Transações recentes");
  }
  return panel("Transações recentes", "Últimas 5 transações deste mês", std::move(body),
               a("/transacoes").cls("btn btn--ghost btn--sm")(text("Ver todas")));
}

// Ranks count from 1 in the order the summary lists the products.
Node productsPanel(const Summary& s) {
  Node body;
  if (s.topProducts.empty()) {
    body = emptyLine("Nenhum produto faturado este mês.");
  } else {
    Node list = ol().cls("dash-rank");
    int rank = 0;
    for (const auto& p : s.topProducts) {
      list.add(li()(span(std::to_string(++rank)).cls("dash-rank__n"),
                    div().cls("dash-rank__main")(strong(p.name), span(core::formatQuantity(p.quantity) + " un.").cls("muted small")),
                    span(core::formatMoney(p.total)).cls("num")));
    }
    body = std::move(list);
  }
  return panel("Top produtos", "Mais faturados este mês", std::move(body));
}

Node customersPanel(const Summary& s) {
  Node body;
  if (s.topCustomers.empty()) {
    body = emptyLine("Sem vendas a clientes com NIF nos últimos 12 meses.");
  } else {
    Node list = ol().cls("dash-rank");
    int rank = 0;
    for (const auto& c : s.topCustomers) {
      // The share is rounded to one decimal for both the bar width and the visible percentage, so
      // 12.46 becomes 12.5.
      const double share = std::round(c.share * 10) / 10;
      list.add(li()(span(std::to_string(++rank)).cls("dash-rank__n"),
                    div().cls("dash-rank__main")(
                        a("/clientes/" + c.id)(strong(c.name)),
                        div().cls("dash-bars__track").attr("aria-hidden", "true")(
                            div().cls("dash-bars__fill").attr("style", barWidth(share))),
                        span(core::formatPercent(share)).cls("muted small")),
                    span(core::formatMoney(c.total)).cls("num")));
    }
    body = std::move(list);
  }
  return panel("Principais clientes", "Últimos 12 meses, base tributável", std::move(body));
}

// A code starting with 'M' is shown as it stands. Any other code is looked up as a tax choice and
// shown by its label, or as the raw code when not found. An empty code gives an empty string.
std::string regimeText(const companies::Company& c) {
  const std::string& code = c.tax.taxCode;
  if (!code.empty() && code[0] == 'M') return code;
  if (const auto* choice = documents::findTaxChoice(code)) return documents::taxChoiceLabel(*choice);
  return code;
}

// The phone row is added only when a phone is set; the company, NIF and regime rows are always
// present.
Node companyFooter(const companies::Company& c) {
  Node facts = dl().cls("dash-company__facts")(dt("Empresa"), dd(c.identity.legalName), dt("NIF"), dd(c.identity.nif));
  if (!c.identity.phone.empty()) {
    facts.add(dt("Tel."));
    facts.add(dd(c.identity.phone));
  }
  facts.add(dt("Regime"));
  facts.add(dd(regimeText(c)));
  return footer().cls("panel dash-company")(div().cls("panel__body")(h2("Dados da empresa"), std::move(facts)));
}

// Each severity pairs an icon with a hidden prefix, so screen readers hear the urgency the icon's
// colour shows.
Node severityIcon(Severity s) {
  switch (s) {
    case Severity::danger:
      return fragment(shell::icon("circle-alert", "dash-insight__icon tone-danger"), span("Urgente: ").cls("sr-only"));
    case Severity::warning:
      return fragment(shell::icon("triangle-alert", "dash-insight__icon tone-warning"), span("Atenção: ").cls("sr-only"));
    case Severity::info:
      return fragment(shell::icon("info", "dash-insight__icon tone-info"), span("Para rever: ").cls("sr-only"));
  }
  return {};
}

}  // namespace

namespace {

// With no findings it returns a hidden div that keeps the id dash-atencao, so the page's
// placeholder is replaced by an element with the same id. The intro sentence switches between
// singular and plural on the count.
Node attentionSection(const std::vector<Insight>& insights) {
  Node section_ = section().cls("panel dash-attention").id("dash-atencao").attr("aria-labelledby", "dash-atencao-title");
  if (insights.empty()) return div().id("dash-atencao").attr("hidden", "");
  Node list = ul().cls("dash-insights");
  for (const auto& in : insights) {
    Node chips = div().cls("dash-chips");
    for (const auto& r : in.refs) chips.add(span(r).cls("dash-chip"));
    // data-kind carries the finding's kind. The link's hidden suffix repeats the title, so each
    // "Ver" link has its own accessible name.
    list.add(li().cls("dash-insight").attr("data-kind", in.kind)(
        severityIcon(in.severity),
        div().cls("dash-insight__text")(strong(in.title), p(in.detail).cls("muted small"), std::move(chips)),
        a(in.path).cls("btn btn--ghost btn--sm")(text("Ver"), span(" — " + in.title).cls("sr-only"))));
  }
  section_.add(div().cls("panel__header")(
      div()(h2("Atenção").id("dash-atencao-title"),
            p("O Nimbora+ analisou os dados da sua empresa e encontrou " + std::string(insights.size() == 1 ? "isto" : "estes pontos") +
              ". Nada foi alterado: a decisão é sua.")
                .cls("muted small"))));
  section_.add(div().cls("panel__body")(std::move(list)));
  return section_;
}

}  // namespace

// Requested by the page's placeholder after load. Any std::exception leaves the list empty, which
// renders the hidden div.
web::Response attentionFragment(shell::RequestContext& ctx) {
  std::vector<Insight> insights;
  try {
    insights = service(ctx).insights(ctx.core);
  } catch (const std::exception&) {
    // A failed list hides the section: the rest of the page does not depend on it.
  }
  return web::Response::html(attentionSection(insights).str());
}

// Reads the whole summary again but renders only the sales panel; ver=tabela selects the table
// view.
web::Response salesFragment(shell::RequestContext& ctx) {
  const Summary s = service(ctx).summary(ctx.core);
  return web::Response::html(salesPanel(s, ctx.req.queryParam("ver") == "tabela").str());
}

// Builds the start page. If the summary throws core::AppError, the page stops after the header
// with an alert and a retry link. Other exceptions are not caught here.
web::Response dashboardPage(shell::RequestContext& ctx) {
  const companies::Company* company = ctx.tenant();
  // Angola's date of now, used for the month and year shown in the header.
  const std::string today = core::angolaDate(ctx.core.now());
  // The trade name when set, otherwise the legal name; without a tenant the name is empty.
  const std::string companyName = company ? company->identity.tradeName.empty() ? company->identity.legalName
                                                                                : company->identity.tradeName
                                          : std::string();
  Node head = header().cls("page-header dash-header")(
      div()(h1("Dashboard"), p(longMonthYear(today) + " · " + companyName).cls("muted")));
  // The new-document button and its N key hint appear only for users allowed to create documents.
  if (shell::can(ctx, core::perm::documentsCreate)) {
    head.add(a("/documentos/novo").cls("btn btn--primary")(shell::icon("plus"), text("Novo documento"),
                                                          el("kbd").cls("kbd kbd--on-brand")(text("N"))));
  }
  Node page_ = div().cls("page dash")(std::move(head));

  Summary s;
  try {
    s = service(ctx).summary(ctx.core);
  } catch (const core::AppError& e) {
    page_.add(div().cls("notice notice--danger").attr("role", "alert")(
        p(e.what()), a("/").cls("btn btn--sm")(text("Tentar de novo"))));
    return shell::layoutPage(ctx, {.title = "Dashboard · Nimbora+"}, std::move(page_));
  }
  page_.add(checklist(s));

  // The page counts as empty when there are no latest documents and no items. It then gets the
  // start panel, and the financial tiles, sales chart, latest documents and customers are left
  // out.
  const bool empty = s.latest.empty() && s.itemsCount == 0;
  if (empty) {
    page_.add(section().cls("panel dash-start")(div().cls("panel__body")(
        h2("Ainda não há faturas nem produtos"),
        p("Crie o seu primeiro produto e emita a sua primeira fatura. Os indicadores e os gráficos preenchem-se a partir daí.")
            .cls("muted"),
        div().cls("actions")(a("/produtos?novo=1").cls("btn")(text("Criar produto")),
                             a("/documentos/novo").cls("btn btn--primary")(text("Emitir a primeira fatura"))))));
  }

  // The month's tiles render in both states, showing zeros on an empty page.
  page_.add(section().cls("dash-section").attr("aria-labelledby", "dash-mes")(
      h2("Indicadores do mês").id("dash-mes").cls("dash-section__title"),
      div().cls("dash-tiles")(
          tile("Faturado este mês", core::formatMoney(s.monthRevenue), revenueNote(s)),
          tile("Faturas este mês", std::to_string(s.invoicesThisMonth), "", "/documentos"),
          tile("Pendentes", std::to_string(s.receivableCount), "Aguardam pagamento", "/documentos"),
          tile("Ticket médio", core::formatMoney(s.averageTicket), std::to_string(s.frThisMonth) + " FR pagas este mês"))));
  // The overdue tile uses the danger style whenever the overdue amount is above zero.
  if (!empty) {
    page_.add(section().cls("dash-section").attr("aria-labelledby", "dash-fin")(
        h2("Indicadores financeiros").id("dash-fin").cls("dash-section__title"),
        div().cls("dash-tiles dash-tiles--three")(
            tile("Por receber", core::formatMoney(s.receivable), std::to_string(s.receivableCount) + " documentos em aberto",
                 "/documentos"),
            tile("Vencido", core::formatMoney(s.overdue), std::to_string(s.overdueCount) + " documentos vencidos", "/documentos",
                 s.overdue > 0),
            tile("IVA a liquidar no mês", core::formatMoney(s.vatDue), "Liquidado nas vendas do período",
                 "/contabilidade?aba=iva"))));
  }
  // The findings come after the page: their rules read more than the figures do.
  page_.add(div().id("dash-atencao").attr("hx-get", "/painel/atencao").attr("hx-trigger", "load").attr("hx-swap", "outerHTML"));

  // These four panels render in both states, each with its own empty message.
  page_.add(div().cls("dash-grid")(dailyPanel(ctx, s), methodsPanel(s)));
  page_.add(div().cls("dash-grid")(transactionsPanel(ctx, s), productsPanel(s)));
  if (!empty) {
    page_.add(salesPanel(s, false));
    page_.add(div().cls("dash-grid dash-grid--wide")(
        panel("Últimos documentos", "", s.latest.empty() ? emptyLine("Sem documentos emitidos.") : documentTable(s.latest, true, "Últimos documentos"),
              a("/documentos").cls("btn btn--ghost btn--sm")(text("Ver todos"))),
        customersPanel(s)));
  }
  // The company footer needs a tenant and is left out without one.
  if (company) page_.add(companyFooter(*company));
  return shell::layoutPage(ctx, {.title = "Dashboard · Nimbora+"}, std::move(page_));
}

}  // namespace nimbora::dashboard::ui
