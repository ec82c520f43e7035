// The payments received: receipts and invoice-receipts from the documents service, one page at a
// time, searched by document or customer; a row opens the document.
#include "client/purchases/ui/transactions_page.hpp"

#include "client/core/format.hpp"
#include "client/core/permissions.hpp"
#include "client/documents/services.hpp"
#include "client/shell/data_table.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"
#include "client/web/html.hpp"

namespace nimbora::purchases::ui {

using namespace web::html;
using documents::DocumentStatus;
using documents::DocumentType;

namespace {

// Given to the table as its url, so its paging and sorting links return to /transacoes carrying
// only the search, page, page size and order.
std::string listAddress(const web::Request& req) {
  return shell::listAddress("/transacoes", req, {"q", "pagina", "linhas", "ordem", "dir"});
}

// The id must match the search box's hx-target and hx-select, since each keystroke's response is
// cut down to this element and swapped in.
Node tableRegion(shell::RequestContext& ctx) {
  Node region = div().id("transacoes-lista");
  documents::DocumentFilter filter;
  // Every receipt type pays what customers owe; an invoice-receipt is paid when issued.
  filter.types = {DocumentType::RC, DocumentType::RG, DocumentType::AR, DocumentType::FR};
  // Void receipts stay listed next to pending, partial, paid and overdue ones.
  filter.statuses = {DocumentStatus::pending, DocumentStatus::partial, DocumentStatus::paid, DocumentStatus::overdue,
                     DocumentStatus::void_};
  filter.query = ctx.req.queryParam("q");
  shell::DataTable t;
  t.key = "transactions";
  t.caption = "Pagamentos recebidos";
  // The two arguments are the default sort column and descending order, giving newest first when
  // the request names no order.
  t.state = shell::tableState(ctx.req, "issueDate", true);
  t.url = listAddress(ctx.req);
  // The service returns only the requested page's rows, but found.total counts every match, which
  // is what the table pages over.
  documents::DocumentPaging paging{t.state.page, t.state.pageSize, documents::DocumentSort{t.state.sort, t.state.descending}};
  const auto found = ctx.core.services().get<documents::DocumentService>().page(ctx.core, filter, paging);
  // Zero also covers a search with no hits, so an unmatched query shows this empty state rather
  // than an empty table.
  if (found.total == 0) {
    region.add(div().cls("panel")(div().cls("empty-state")(
        shell::icon("wallet", "icon--lg"), h2("Sem transações"),
        p("Os recebimentos aparecem aqui quando emitir recibos ou faturas-recibo."))));
    return region;
  }
  // Keys must match the cells filled below; the card reads three of them.
  t.columns = {{"issueDate", "Data", false, true},
               {"fullNumber", "Documento", false, true, false},
               {"customerName", "Cliente", false, true},
               {"paymentMethod", "Forma de pagamento", false, false},
               {"origin", "Origem", false, false},
               {"total", "Valor", true, true}};
  t.total = static_cast<long>(found.total);
  for (const auto& d : found.rows) {
    shell::TableRow row;
    row.id = d.id;
    row.href = "/documentos/" + d.id;
    row.cells["issueDate"] = text(core::formatDate(d.issueDate));
    row.cells["fullNumber"] = a(row.href).text(d.fullNumber);
    row.cells["customerName"] = text(d.customerName);
    // Documents without a payment method show a dash.
    row.cells["paymentMethod"] = text(d.paymentMethod.value_or("—"));
    // Of the four filtered types, only FR is an invoice-receipt; RC, RG and AR all show as Recibo.
    row.cells["origin"] = text(d.type == DocumentType::FR ? "Fatura-Recibo" : "Recibo");
    row.cells["total"] = text(core::formatMoney(d.total, d.currency));
    t.rows.push_back(std::move(row));
  }
  // cells.at throws on a missing key, so every row must set fullNumber, total and customerName.
  t.card = [](const shell::TableRow& row) {
    return a(row.href).cls("data-card customer-card")(
        div().cls("customer-card__top")(strong()(Node(row.cells.at("fullNumber"))), Node(row.cells.at("total"))),
        div()(Node(row.cells.at("customerName"))).cls("muted small"));
  };
  region.add(shell::renderDataTable(ctx, t));
  return region;
}

}  // namespace

web::Response transactionsPage(shell::RequestContext& ctx) {
  Node actions = div().cls("actions");
  // Only users allowed to create documents get the button.
  if (shell::can(ctx, core::perm::documentsCreate)) {
    actions.add(a("/documentos/recibo").cls("btn btn--primary")(shell::icon("plus"), text("Registar recebimento")));
  }
  const std::string q = ctx.req.queryParam("q");
  Node search = input("search", "q").attr("value", q).attr("placeholder", "Documento ou cliente")
                    .attr("aria-label", "Documento ou cliente").attr("autocomplete", "off");
  // Waits 300 ms after typing stops, requests the whole page, keeps only the list region, pushes
  // the URL so a reload keeps the query, and replaces any request still in flight.
  search.attr("hx-get", "/transacoes").attr("hx-trigger", "input changed delay:300ms, search")
      .attr("hx-target", "#transacoes-lista").attr("hx-select", "#transacoes-lista").attr("hx-swap", "outerHTML")
      .attr("hx-push-url", "true").attr("hx-sync", "this:replace");
  Node page = div().cls("page customers transactions");
  page.add(header().cls("customers__header")(
      div()(h1("Pagamentos"), p("Recibos dos pagamentos recebidos dos clientes.").cls("muted")), std::move(actions)));
  page.add(p("Recebimentos registados através de recibos e faturas-recibo."));
  page.add(div().cls("customers__toolbar")(label().cls("search-box")(shell::icon("search"), std::move(search))));
  page.add(tableRegion(ctx));
  return shell::layoutPage(ctx, {.title = "Pagamentos · Nimbora+"}, std::move(page));
}

}  // namespace nimbora::purchases::ui
