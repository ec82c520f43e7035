// The receipt page (/documentos/recibo): one receipt for one or several open documents of a
// customer, with the withheld shares and the checks before it is issued.
#include <algorithm>
#include <map>

#include "client/shell/forms.hpp"
#include "client/core/app_error.hpp"
#include "client/core/format.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/documents/engine.hpp"
#include "client/documents/rules.hpp"
#include "client/documents/services.hpp"
#include "client/documents/ui/document_rules.hpp"
#include "client/documents/ui/editor_form.hpp"
#include "client/documents/ui/document_ui.hpp"
#include "client/documents/ui/pages.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::documents::ui {

using namespace web::html;
using namespace documents;

namespace {

// Is false when the context has no tenant, so RC is then neither offered nor accepted.
bool cashVat(shell::RequestContext& ctx) {
  const auto* t = ctx.tenant();
  return t && t->tax.cashVat;
}

// An empty customer id returns nothing without calling the service. Documents are sorted by oldest
// issue date first, with ties broken by full number, so the table rows and the order of the
// settled amounts stay the same between requests.
std::vector<Document> openDocuments(shell::RequestContext& ctx, const std::string& customerId) {
  if (customerId.empty()) return {};
  DocumentFilter f;
  f.types.assign(payableTypes.begin(), payableTypes.end());
  f.statuses = {DocumentStatus::pending, DocumentStatus::partial, DocumentStatus::overdue};
  f.customerId = customerId;
  auto docs = ctx.core.services().get<DocumentService>().list(ctx.core, f);
  std::sort(docs.begin(), docs.end(), [](const Document& a, const Document& b) {
    return a.issueDate != b.issueDate ? a.issueDate < b.issueDate : a.fullNumber < b.fullNumber;
  });
  return docs;
}

// The amount still to pay, rounded as money: a total of 1000 with 400 paid gives 600.
double missingOf(const Document& d) { return roundMoney(d.total - d.paid); }

// Always two decimals, for example 600 gives "600.00". These texts fill the amount fields and
// data-max, and they come back as the typed amounts that readDraft parses.
std::string amountText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// What the form holds: the included documents and their amounts as typed.
struct Draft {
  // included holds pointers into this vector, so open must not be changed after readDraft fills
  // it.
  std::vector<Document> open;
  // Each checked document with its parsed amount, or nullopt when the text doesn't parse. Invalid
  // amounts stay here too, so the summary's document count includes them.
  std::vector<std::pair<const Document*, std::optional<double>>> included;
  bool valid = false;
  // Becomes false as soon as one included amount is missing, not positive, or above what is left
  // plus half a cent.
  bool amountsValid = true;
  // The sum of the valid amounts only, rounded.
  double total = 0;
  double withheld = 0;
};

// Reads incluir and valor-<id> in the same way for the page (query), the summary (query) and the
// submit (form). Only ids among this customer's open documents count, so a chosen id of another
// customer or of a settled document is ignored.
Draft readDraft(shell::RequestContext& ctx, const web::Params& params, const std::string& customerId) {
  Draft d;
  d.open = openDocuments(ctx, customerId);
  std::vector<std::string> chosen;
  auto [b, e] = params.equal_range("incluir");
  for (auto it = b; it != e; ++it) chosen.push_back(it->second);
  std::vector<std::pair<const Document*, double>> settled;
  for (const auto& doc : d.open) {
    if (std::find(chosen.begin(), chosen.end(), doc.id) == chosen.end()) continue;
    std::string typed;
    if (auto it = params.find("valor-" + doc.id); it != params.end()) typed = it->second;
    const auto amount = core::parseNumber(typed);
    d.included.emplace_back(&doc, amount);
    // !(*amount > 0) also rejects NaN, since every comparison with NaN is false. The 0.005 margin
    // absorbs floating error: with 600 missing, 600.00 passes and 600.01 fails.
    if (!amount || !(*amount > 0) || *amount > missingOf(doc) + 0.005) {
      d.amountsValid = false;
      // An invalid amount stays in included but is left out of the total and of the withholdings.
      continue;
    }
    d.total += *amount;
    settled.emplace_back(&doc, *amount);
  }
  d.total = roundMoney(d.total);
  // Withholdings are computed only over the documents whose amounts passed.
  d.withheld = sumAmounts(receiptWithholdings(settled));
  // A draft is valid only with a customer, at least one included document and every included
  // amount valid.
  d.valid = !customerId.empty() && !d.included.empty() && d.amountsValid;
  return d;
}

Node summary(const Draft& d) {
  // Falls back to AOA when the customer has nothing open. Otherwise every row uses the first open
  // document's currency.
  const std::string currency = d.open.empty() ? "AOA" : d.open.front().currency;
  Node list = dl().cls("doc-summary")(
      div().cls("doc-summary__row")(dt("Documentos"), dd(std::to_string(d.included.size())).cls("tabular")),
      div().cls("doc-summary__row")(dt("Total regularizado"), dd()(strong(core::formatMoney(d.total, currency))).cls("tabular")));
  // With withholdings, the received value is the total less the withheld part: 1000 settled with
  // 65 withheld shows 935 received.
  if (d.withheld > 0) {
    list.add(div().cls("doc-summary__row")(dt("Retido pelo cliente"), dd("−" + core::formatMoney(d.withheld, currency)).cls("tabular")));
    list.add(div().cls("doc-summary__row")(dt("Valor recebido"),
                                           dd()(strong(core::formatMoney(roundMoney(d.total - d.withheld), currency))).cls("tabular")));
  }
  // recibo-resumo is the target that the documents section swaps on each change, and data-valid is
  // what the page's script reads to enable the button.
  Node n = div().id("recibo-resumo").attr("data-valid", d.valid ? "1" : "0")(div().cls("panel__body")(std::move(list)));
  if (!d.amountsValid) n.add(p("Há valores inválidos ou acima do que falta pagar.").cls("error small receipt-error").attr("role", "alert"));
  return n;
}

// The button stays out of what the amounts redraw: leaving an amount field for the button
// redraws the summary, and a button replaced between press and release never gets the click.
// The page's script follows the summary's `data-valid` to enable it.
Node summaryPanel(const Draft& d) {
  // The button also starts disabled from the server when the draft is invalid, before any script
  // runs.
  return div().cls("panel receipt-summary").attr("aria-live", "polite")(
      summary(d), div().cls("receipt-submit")(button()(shell::icon("check"), text("Emitir recibo")).cls("btn btn--primary")
                                                 .attr("type", "submit").id("recibo-emitir").flag("disabled", !d.valid)));
}

Node documentsTable(const Draft& d, const std::string& customerId) {
  // There are two empty states: no customer chosen, and a customer with nothing open.
  if (customerId.empty()) {
    return div().cls("hub-empty")(h3("Escolha um cliente"), p("Aparecem aqui as faturas e notas de débito por pagar.").cls("muted"));
  }
  if (d.open.empty()) {
    return div().cls("hub-empty")(h3("Sem documentos por receber"), p("Este cliente não tem faturas em aberto.").cls("muted"));
  }
  Node body = tbody();
  for (const auto& doc : d.open) {
    // Matched by pointer, since included points into d.open.
    const auto inc = std::find_if(d.included.begin(), d.included.end(), [&](const auto& p) { return p.first == &doc; });
    const bool on = inc != d.included.end();
    const double missing = missingOf(doc);
    // Prefilled with the full missing amount and disabled until its row is checked. Browsers don't
    // submit disabled fields, so only included rows send a valor-<id>.
    Node amount = input("text", "valor-" + doc.id).attr("inputmode", "decimal").attr("autocomplete", "off")
                      .attr("aria-label", "A regularizar " + doc.fullNumber).attr("data-receipt-amount", doc.id)
                      .attr("data-max", amountText(missing)).cls("receipt-amount")
                      .attr("value", amountText(missing)).flag("disabled", !on);
    body.add(tr()(td()(input("checkbox", "incluir").attr("value", doc.id).attr("aria-label", "Incluir " + doc.fullNumber)
                           .attr("data-receipt-include", doc.id).flag("checked", on)).cls("select-col"),
                  td()(a("/documentos/" + doc.id)(text(doc.fullNumber))),
                  td(std::string(typeLabel(Language::pt, doc.type))),
                  td(doc.dueDate.empty() ? std::string("—") : dayMonthYear(doc.dueDate)),
                  td(core::formatMoney(missing, doc.currency)).cls("num"),
                  td()(std::move(amount)).cls("num")));
  }
  return div().cls("table-wrap")(div().cls("table-scroll")(table().cls("data receipt-table")(
      caption("Documentos por receber").cls("sr-only"),
      thead()(tr()(th()(span("Incluir").cls("sr-only")).cls("select-col"), th("Número").attr("scope", "col"),
                   th("Tipo").attr("scope", "col"), th("Vencimento").attr("scope", "col"),
                   th("Em falta").cls("num").attr("scope", "col"), th("A regularizar").cls("num").attr("scope", "col"))),
      std::move(body))));
}

// Documents and summary: what a change of customer or amounts redraws.
Node receiptContent(shell::RequestContext& ctx, const web::Params& params, const std::string& customerId) {
  // Any change, or input after 200 ms without typing, inside the documents section sends the whole
  // form to the summary route. That route replaces only #recibo-resumo; the table is redrawn only
  // when the customer changes.
  Draft d = readDraft(ctx, params, customerId);
  return div().id("recibo-conteudo")(
      section().cls("receipt-docs").attr("aria-labelledby", "recibo-docs-titulo")
          .attr("hx-get", "/documentos/recibo/resumo").attr("hx-include", "#recibo-form")
          .attr("hx-trigger", "change, input changed delay:200ms").attr("hx-target", "#recibo-resumo")
          .attr("hx-swap", "outerHTML")(h2("Documentos por receber").id("recibo-docs-titulo"), documentsTable(d, customerId)),
      summaryPanel(d));
}

}  // namespace

web::Response receiptPage(shell::RequestContext& ctx) {
  // Without documentsCreate the page answers 403 with a guard panel, although its route needs only
  // the view screen.
  if (!shell::can(ctx, core::perm::documentsCreate)) {
    Node c = div().cls("page")(div().cls("guard-panel")(shell::icon("lock"), h1("Sem permissão"),
                                                         p("O seu perfil não permite emitir recibos.").cls("muted")));
    return shell::layoutPage(ctx, {.title = "Novo recibo · Nimbora+"}, std::move(c), 403);
  }
  const auto customers = customerChoices(ctx, true);
  std::string customerId = ctx.req.queryParam("cliente");
  // A cliente that isn't among customerChoices is dropped, so an unknown or stale id shows the
  // "Escolha um cliente" state.
  if (std::none_of(customers.begin(), customers.end(), [&](const auto& c) { return c.id == customerId; })) customerId.clear();

  // `origem` preselects one document (and its customer).
  web::Params params = ctx.req.query;
  // origem applies only when the request carries no incluir, so the user's own choices win once
  // the form sends them. With no customer chosen, the origin's customer is taken; a document of a
  // different customer than the chosen one is not preselected.
  if (const std::string origin = ctx.req.queryParam("origem"); !origin.empty() && !ctx.req.query.count("incluir")) {
    try {
      const Document doc = ctx.core.services().get<DocumentService>().get(ctx.core, origin);
      if (customerId.empty()) customerId = doc.customerId;
      if (doc.customerId == customerId) {
        params.emplace("incluir", doc.id);
        params.emplace("valor-" + doc.id, amountText(missingOf(doc)));
      }
    } catch (const core::AppError& e) {
      // An unknown origin preselects nothing.
      if (e.code() != core::codes::notFound) throw;
    }
  }
  // A customer change requests this same route with HX-Target recibo-conteudo. Only the documents
  // and the summary are returned then, not the whole layout.
  if (ctx.req.isHtmx() && ctx.req.header("HX-Target") == "recibo-conteudo") {
    return web::Response::html(receiptContent(ctx, params, customerId).str());
  }

  const bool cash = cashVat(ctx);
  Node customerSelect = select().attr("name", "cliente").id("recibo-cliente")
                            .attr("hx-get", "/documentos/recibo").attr("hx-target", "#recibo-conteudo")
                            .attr("hx-select", "#recibo-conteudo").attr("hx-swap", "outerHTML").attr("hx-trigger", "change")
                            .attr("hx-include", "this");
  customerSelect.add(option("Escolha o cliente").attr("value", "").flag("selected", customerId.empty()));
  for (const auto& c : customers) {
    customerSelect.add(option(c.name + " · " + c.nif).attr("value", c.id).flag("selected", c.id == customerId));
  }
  // receiptTypeFor(cash) picks the preselected type. RC is offered only under cash VAT, and AR is
  // never preselected.
  const std::string startType(codeOf(receiptTypeFor(cash)));
  Node typeSelect = select().attr("name", "tipo").id("recibo-tipo");
  if (cash) typeSelect.add(option("RC · Recibo emitido").attr("value", "RC").flag("selected", startType == "RC"));
  typeSelect.add(option("RG · Recibo (outros)").attr("value", "RG").flag("selected", startType == "RG"));
  typeSelect.add(option("AR · Aviso de cobrança/recibo").attr("value", "AR"));
  Node method = select().attr("name", "forma").id("recibo-forma");
  for (auto m : paymentMethods) method.add(option(std::string(m)).attr("value", std::string(m)).flag("selected", m == defaultPaymentMethod));

  // hx-swap none places nothing from the answer into the page; receiptSubmit answers with
  // shell::redirect to the new receipt.
  Node formNode = form().id("recibo-form").cls("receipt-form").attr("hx-post", "/documentos/recibo").attr("hx-swap", "none")(
      div().cls("panel")(div().cls("panel__body receipt-fields")(
          shell::field("cliente", "Cliente", std::move(customerSelect), {.idPrefix = "recibo-"}),
          shell::field("tipo", "Tipo de recibo", std::move(typeSelect), {.idPrefix = "recibo-"}),
          shell::field("forma", "Forma de pagamento", std::move(method), {.idPrefix = "recibo-"}),
          p(cash ? "Regime de IVA de Caixa: o IVA destas faturas é exigível no mês deste recibo."
                 : "O RC é só do Regime de IVA de Caixa; para pagamentos de faturas use o RG.")
              .cls("small muted receipt-note"))),
      receiptContent(ctx, params, customerId));

  Node content = div().cls("page receipt-page")(
      div().cls("page-header")(a("/documentos").cls("doc-back small")(shell::icon("chevron-left", "icon--sm"), text("Voltar")),
                               h1("Novo recibo"),
                               p("Regularize um ou vários documentos do mesmo cliente com um só recibo.").cls("muted")),
      std::move(formNode));
  return shell::layoutPage(ctx, {.title = "Novo recibo · Nimbora+"}, std::move(content));
}

web::Response receiptSummary(shell::RequestContext& ctx) {
  // Redraws only the summary, from the whole form that the section's hx-get includes in the query.
  return web::Response::html(summary(readDraft(ctx, ctx.req.query, ctx.req.queryParam("cliente"))).str());
}

// Runs readDraft again on the form, so the open documents and the limits are checked at submit
// time rather than taken from the summary.
web::Response receiptSubmit(shell::RequestContext& ctx) {
  const std::string customerId = ctx.req.formValue("cliente");
  if (customerId.empty()) throw core::AppError("Escolha um cliente.", core::codes::validation);
  const Draft d = readDraft(ctx, ctx.req.form, customerId);
  if (d.included.empty()) throw core::AppError("Inclua pelo menos um documento.", core::codes::validation);
  if (!d.amountsValid) throw core::AppError("Há valores inválidos ou acima do que falta pagar.", core::codes::validation);
  ReceiptInput in;
  const auto type = documentTypeFromCode(ctx.req.formValue("tipo"));
  const bool cash = cashVat(ctx);
  // The type must parse and be a receipt type, and RC is refused unless the tenant uses cash VAT,
  // matching what the select offers.
  if (!type || !receiptTypes.contains(*type) || (*type == DocumentType::RC && !cash)) {
    throw core::AppError("Escolha o tipo de recibo.", core::codes::validation);
  }
  in.type = *type;
  in.customerId = customerId;
  // Every amount here is set and valid, since amountsValid was checked above.
  for (const auto& [doc, amount] : d.included) in.items.push_back({doc->id, roundMoney(*amount)});
  in.method = ctx.req.formValue("forma");
  // An unknown payment method falls back to the default instead of failing.
  if (std::find(paymentMethods.begin(), paymentMethods.end(), in.method) == paymentMethods.end()) in.method = defaultPaymentMethod;
  const auto result = ctx.core.services().get<DocumentService>().registerReceipt(ctx.core, in);
  // Goes to the new receipt's page with the aviso=recibo-n notice.
  return shell::redirect(ctx, "/documentos/" + result.receipt.id + "?aviso=recibo-n");
}

}  // namespace nimbora::documents::ui
