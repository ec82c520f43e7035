// The document page (/documentos/:id): header, notices, the paper, the side panels and every
// action the document's state allows, with the receipt, void and delete dialogs.
#include <algorithm>
#include <cstdio>

#include "client/shell/forms.hpp"
#include "client/core/app_error.hpp"
#include "client/core/format.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/documents/engine.hpp"
#include "client/documents/rules.hpp"
#include "client/documents/services.hpp"
#include "client/documents/ui/document_history.hpp"
#include "client/documents/ui/document_paper.hpp"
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

std::string money(double v, const std::string& currency) { return core::formatMoney(v, currency); }


// Builds the title id from the dialog id, so "dialogo-recibo" gets "dialogo-recibo-titulo" and
// aria-labelledby points at the heading. The × button carries the same data-dialog-close marker as
// each dialog's Cancel button.
Node dialogShell(std::string_view id, const std::string& title, Node description, Node content) {
  const std::string titleId = std::string(id) + "-titulo";
  return el("dialog").id(id).cls("doc-dialog").attr("aria-labelledby", titleId)(
      div().cls("dialog__header")(h2(title).id(titleId), button("×").cls("btn btn--ghost btn--sm").attr("type", "button")
                                                                .attr("aria-label", "Fechar").attr("data-dialog-close", "")),
      div().cls("dialog__intro")(std::move(description)), std::move(content));
}

// ---- Receipt dialog ----

// What the receipt dialog says for an amount: the withheld share or why it cannot be issued.
Node paymentState(const Document& doc, const std::string& typed) {
  // The typed amount must parse, be above zero and be at most half a cent over the open amount.
  // With 100.00 open, 100.004 passes and 100.01 fails; an unparsable text also fails.
  // documentRegisterPayment repeats the same bound on submit.
  const double open = outstandingOf(doc);
  const auto amount = core::parseNumber(typed);
  Node state = div().id("recibo-estado").attr("aria-live", "polite");
  const bool valid = amount && *amount > 0 && *amount <= open + 0.005;
  if (!valid) {
    state.add(p("O valor tem de ser positivo e não exceder o valor em dívida.").cls("error small").attr("role", "alert"));
  } else {
    // Treats the typed amount as a settlement of this one document, so receiptWithholdings reports
    // what the customer keeps back on just that part.
    const std::pair<const Document*, double> settled[] = {{&doc, *amount}};
    const double share = sumAmounts(receiptWithholdings(settled));
    // With no share the block shows no line at all. Otherwise the customer pays the amount minus
    // the share, rounded to cents.
    if (share > 0) {
      state.add(p("O cliente retém " + money(share, doc.currency) + " (retenção na fonte e IVA cativo) e paga " +
                  money(roundMoney(*amount - share), doc.currency) + ".")
                    .cls("hint small")
                    .id("recibo-retencao"));
    }
  }
  // The footer lives inside the block the preview replaces, so every preview also resets the
  // submit button's disabled flag to match the message.
  state.add(div().cls("dialog__footer")(
      button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""),
      button("Emitir recibo").cls("btn btn--primary").attr("type", "submit").flag("disabled", !valid)));
  return state;
}

// Two decimals with no thousands grouping, e.g. 1234.5 gives "1234.50". The amount field takes it
// as its starting value, and the dialog feeds the same text to the first paymentState.
std::string amountText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// The text and value of each option are the same string from paymentMethods, which is what
// documentRegisterPayment checks the posted value against.
Node methodSelect(std::string_view id) {
  Node s = select().attr("name", "forma").id(id);
  for (auto m : paymentMethods) {
    s.add(option(std::string(m)).attr("value", std::string(m)).flag("selected", m == defaultPaymentMethod));
  }
  return s;
}

Node receiptDialog(const shell::RequestContext& ctx, const Document& doc) {
  const double open = outstandingOf(doc);
  // After 150 ms without typing, each change fetches the preview route. That route runs
  // paymentState on the field's value and replaces the whole #recibo-estado block.
  Node amount = input("text", "valor").id("recibo-valor").attr("inputmode", "decimal").attr("value", amountText(open))
                    .attr("autocomplete", "off")
                    .attr("hx-get", "/documentos/" + doc.id + "/recibo/previsao")
                    .attr("hx-trigger", "input changed delay:150ms")
                    .attr("hx-target", "#recibo-estado").attr("hx-swap", "outerHTML");
  // The dialog opens on the full open amount, so its first state (the withheld line and the
  // enabled button) matches the field. The post's answer is not swapped into the page, because the
  // handler redirects to the new receipt.
  Node formNode = form().attr("hx-post", "/documentos/" + doc.id + "/recibo").attr("hx-swap", "none")(
      div().cls("dialog__body")(
          shell::field("valor", "Valor a regularizar", std::move(amount), {.idPrefix = "recibo-"}),
          shell::field("forma", "Forma de pagamento", methodSelect("recibo-forma"), {.idPrefix = "recibo-"}),
          p("É emitido um recibo associado à fatura (RC no Regime de IVA de Caixa, RG nos outros). A fatura passa a "
            "paga quando o total estiver regularizado.")
              .cls("small muted")),
      paymentState(doc, amountText(open)));
  (void)ctx;
  return dialogShell("dialogo-recibo", "Registar recibo",
                     p(doc.fullNumber + " · em dívida " + money(open, doc.currency)).cls("muted small"), std::move(formNode));
}

// ---- Void dialog ----

Node voidDialog(const Document& doc, const DocumentActions& actions) {
  Node body = div().cls("dialog__body");
  // For types in creditNoteOnlyTypes the dialog explains that direct voiding is limited to errors
  // in party data. It also adds the erro_partes checkbox, whose presence documentVoid passes to
  // the service as a flag.
  const bool creditOnly = creditNoteOnlyTypes.contains(doc.type);
  if (creditOnly) {
    Node explain = div().cls("notice notice--warning void-explain")(
        p()(text("A lei só permite anular diretamente uma fatura quando há "), strong("erro nos dados do cliente ou da empresa"),
            text(" (nome, NIF, morada). Para desfazer a venda, devolver mercadoria ou corrigir valores, emita uma "),
            strong("Nota de Crédito"), text(".")));
    // The credit-note shortcut appears only when act.creditNote allows it; the explanation is
    // shown either way.
    if (actions.creditNote) {
      explain.add(a("/documentos/novo?origem=" + doc.id + "&tipo=NC").cls("btn btn--sm")(text("Emitir Nota de Crédito")));
    }
    body.add(std::move(explain));
    body.add(label().cls("check void-party")(input("checkbox", "erro_partes").attr("value", "1").attr("data-void-party", ""),
                                             text("O erro está nos dados do cliente ou da empresa")));
  }
  // The data-void-* markers tie the reason, the checkbox, the form and the submit button together.
  // The button is rendered disabled.
  Node reason = textarea().attr("name", "motivo").id("anular-motivo").attr("rows", "3").attr("data-void-reason", "")
                    .flag("required");
  body.add(shell::field("motivo", "Motivo da anulação", std::move(reason),
                           {.hint = "Pelo menos 5 caracteres. Ex.: «NIF do cliente errado».", .required = true, .idPrefix = "anular-"}));
  Node formNode = form().attr("hx-post", "/documentos/" + doc.id + "/anular").attr("hx-swap", "none").attr("data-void-form", "")(
      std::move(body),
      div().cls("dialog__footer")(
          button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""),
          button("Anular documento").cls("btn btn--danger").attr("type", "submit").attr("data-void-submit", "").flag("disabled")));
  return dialogShell("dialogo-anular", "Anular " + doc.fullNumber,
                     p("A anulação é definitiva e fica registada com o motivo. O documento mantém o número e deixa de contar "
                       "para os valores a receber e o IVA.")
                         .cls("muted small"),
                     std::move(formNode));
}

// Rendered only when deleteDraft is allowed. The post goes to the delete route, which sends the
// user back to the list.
Node deleteDialog(const Document& doc) {
  Node formNode = form().attr("hx-post", "/documentos/" + doc.id + "/eliminar").attr("hx-swap", "none")(div().cls("dialog__footer")(
      button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""),
      button("Eliminar rascunho").cls("btn btn--danger").attr("type", "submit")));
  return dialogShell("dialogo-eliminar", "Eliminar rascunho",
                     p("O rascunho é eliminado definitivamente. Documentos emitidos nunca podem ser eliminados.").cls("muted small"),
                     std::move(formNode));
}

// ---- Header, actions, notices ----

Node actionBar(const Document& doc, const DocumentActions& act) {
  Node bar = div().cls("actions doc-actions");
  // Drafts get only edit and delete, each under its own flag, and return early. None of the print,
  // send or menu entries below ever appear on a draft.
  if (doc.status == DocumentStatus::draft) {
    if (act.editDraft) bar.add(a("/documentos/" + doc.id + "/editar").cls("btn btn--primary")(shell::icon("pencil"), text("Editar rascunho")));
    if (act.deleteDraft) {
      bar.add(button()(shell::icon("trash-2"), text("Eliminar rascunho")).cls("btn").attr("type", "button")
                  .attr("data-dialog-open", "dialogo-eliminar"));
    }
    return bar;
  }
  // Opens dialogo-recibo, which documentPage adds only under the same act.receipt flag. The two
  // checks must stay in step or the button opens nothing.
  if (act.receipt) {
    bar.add(button()(shell::icon("wallet"), text("Registar recibo")).cls("btn btn--primary").attr("type", "button")
                .attr("data-dialog-open", "dialogo-recibo"));
  }
  Node print = button()(shell::icon("printer"), text("Imprimir ou PDF")).cls("btn").attr("type", "button").attr("data-print", "");
  // Only an issued document carries the /impresso address with its print button; a void document
  // prints without it.
  if (isIssued(doc)) print.attr("data-printed-url", "/documentos/" + doc.id + "/impresso");
  bar.add(std::move(print));
  // The file itself, drawn by the server: the browser saves it, the desktop host asks where.
  bar.add(a("/documentos/" + doc.id + "/pdf").cls("btn").attr("download", "").attr("hx-boost", "false")(shell::icon("download"), text("Descarregar PDF")));
  // A till sale prints on the till's own slip.
  if (isIssued(doc) && posTypes.contains(doc.type)) {
    bar.add(a("/vendas/talao/" + doc.id).cls("btn")(shell::icon("printer"), text("Ver talão")));
  }
  // The send dialog is fetched fresh each time: the link's views and the template may have changed.
  bar.add(button()(shell::icon("send"), text("Enviar")).cls("btn").attr("type", "button").attr("data-send-document", doc.id)
              .attr("hx-get", "/documentos/" + doc.id + "/enviar").attr("hx-target", "#enviar-lugar")
              .attr("hx-swap", "innerHTML"));

  Node menu = div().cls("menu__panel").attr("role", "menu");
  // Every plain menu entry is a link with the menuitem role. The recurring and void entries are
  // buttons because they load or open something in place.
  auto item = [](std::string href, std::string label) {
    return a(std::move(href)).cls("menu__item").attr("role", "menuitem")(text(std::move(label)));
  };
  if (act.creditNote) menu.add(item("/documentos/novo?origem=" + doc.id + "&tipo=NC", "Emitir Nota de Crédito"));
  if (act.debitNote) menu.add(item("/documentos/novo?origem=" + doc.id + "&tipo=ND", "Emitir Nota de Débito"));
  // Loads into #recorrente-lugar, which documentPage adds only under the same act.recurring flag.
  if (act.recurring) {
    menu.add(button("Tornar recorrente").cls("menu__item").attr("role", "menuitem").attr("type", "button")
                 .attr("data-recurring", doc.id).attr("hx-get", "/recorrentes/novo?origem=" + doc.id)
                 .attr("hx-target", "#recorrente-lugar").attr("hx-swap", "innerHTML"));
  }
  if (act.convert) menu.add(item("/documentos/novo?origem=" + doc.id + "&tipo=FT", "Converter em Fatura"));
  if (act.jsonLd) {
    menu.add(a("/documentos/" + doc.id + "/jsonld").cls("menu__item").attr("role", "menuitem").attr("download", "").attr("hx-boost", "false")(
        text("Descarregar dados (JSON-LD)")));
  }
  // The void entry sits after a separator and opens dialogo-anular, which documentPage adds only
  // when act.voidDocument is set.
  if (act.voidDocument) {
    menu.add(div().cls("menu__separator").attr("role", "separator"));
    menu.add(button("Anular documento").cls("menu__item menu__item--danger").attr("role", "menuitem").attr("type", "button")
                 .attr("data-dialog-open", "dialogo-anular"));
  }
  // documentActions sets jsonLd for every non-draft document, so the menu reached here always
  // holds at least the JSON-LD item.
  bar.add(el("details").cls("menu")(el("summary").cls("btn")(shell::icon("ellipsis"), text("Mais ações")), std::move(menu)));
  return bar;
}

Node notices(const Document& doc, const DocumentActions& act) {
  Node n = div().cls("doc-notices");
  if (isIssued(doc)) {
    // A simulated document gets the trial-series wording in place of the plain first sentence. The
    // rest of the notice is the same for every issued document.
    std::string first = doc.simulated ? "Documento emitido numa série de ensaio, sem validade fiscal até a AGT autorizar as séries."
                                      : "Documento emitido.";
    n.add(shell::notice("info", text(first + " Não pode ser editado nem apagado. Para o corrigir ou desfazer, emita uma Nota "
                                                "de Crédito ou de Débito. A anulação direta só é permitida por erro nos dados do "
                                                "cliente ou da empresa.")));
  }
  // A void document without a stored reason still shows "Motivo: " followed by nothing. The date
  // is added only when voidedAt is set.
  if (doc.status == DocumentStatus::void_) {
    std::string t = "Documento anulado";
    if (doc.voidedAt) t += " em " + core::formatDate(*doc.voidedAt);
    t += ". Motivo: " + doc.voidReason.value_or("");
    n.add(shell::notice("danger", text(t), "aviso-anulado"));
  }
  // The rejection notice uses the same condition as act.correct apart from the permission. A user
  // without create rights sees the notice without the button.
  if (doc.agtStatus == AgtStatus::error && doc.status != DocumentStatus::void_) {
    Node c = div()(p("A AGT rejeitou este documento. " + doc.agtMessage.value_or("") +
                     " O mesmo número não pode ser reenviado (E46): emita a correção, que leva novo número, fica ligada a "
                     "este documento e o anula."));
    if (act.correct) c.add(a("/documentos/novo?corrige=" + doc.id).cls("btn btn--sm")(text("Corrigir e emitir de novo")));
    n.add(shell::notice("danger", std::move(c)));
  }
  // Shown on the correcting document, naming the rejected number it replaces.
  if (doc.rejectedDocumentNo) {
    n.add(shell::notice("info", text("Correção do documento " + *doc.rejectedDocumentNo +
                                        ", rejeitado pela AGT (comunicado com o estado «C»).")));
  }
  return n;
}

// ---- Side panels ----

Node summaryPanel(const Document& doc) {
  Node list = dl().cls("doc-summary");
  // Appends one dt/dd pair to the captured list. The optional class goes on the dd only, e.g.
  // "tabular" for the money columns.
  auto row = [&](const std::string& term, Node value, std::string_view cls = {}) {
    Node d = dd()(std::move(value));
    if (!cls.empty()) d.cls(cls);
    list.add(div().cls("doc-summary__row")(dt(term), std::move(d)));
  };
  const std::string& cur = doc.currency;
  row("Emissão", text(dayMonthYear(doc.issueDate)));
  // Only payable types show a due date; an empty due date shows a dash.
  if (payableTypes.contains(doc.type)) row("Vencimento", text(doc.dueDate.empty() ? "—" : dayMonthYear(doc.dueDate)));
  row("Base", text(money(doc.net, cur)), "tabular");
  bool extra = false;
  // Any line with a non-empty extraTaxes switches the tax row's label. The amount is doc.tax in
  // both cases.
  for (const auto& l : doc.lines)
    if (l.extraTaxes && !l.extraTaxes->empty()) extra = true;
  row(extra ? "Impostos (IVA e outros)" : "IVA", text(money(doc.tax, cur)), "tabular");
  row("Total", strong(money(doc.total, cur)), "tabular");
  // The withheld rows appear only when something is withheld. The amount to pay is the total minus
  // that share, rounded to cents: 1000 total and 65 withheld gives 935.
  const double withheld = withheldOf(doc);
  if (withheld > 0) {
    row("Retido pelo cliente", text("−" + money(withheld, cur)), "tabular");
    row("Total a pagar", strong(money(roundMoney(doc.total - withheld), cur)), "tabular");
  }
  // Received and open amounts are shown only for issued documents of payable or paid-on-issue
  // types. A void invoice therefore drops them.
  if ((payableTypes.contains(doc.type) || paidOnIssueTypes.contains(doc.type)) && isIssued(doc)) {
    row("Recebido", text(money(doc.paid, cur)), "tabular");
    row("Em dívida", text(money(outstandingOf(doc), cur)), "tabular");
  }
  // The exchange row appears only for documents not in AOA.
  if (cur != "AOA") row("Câmbio", text(core::formatQuantity(doc.exchangeRate)), "tabular");
  if (doc.hash) row("Assinatura", code(*doc.hash));
  return section().cls("panel doc-panel").id("painel-resumo").attr("aria-labelledby", "resumo-titulo")(
      div().cls("panel__header")(h2("Resumo").id("resumo-titulo")), div().cls("panel__body")(std::move(list)));
}

Node relatedPanel(const Document& doc, const std::vector<Document>& related) {
  Node list = ul().cls("doc-related");
  // One list item per document: its number linked to its page, its Portuguese type label and its
  // total in its own currency. The role badge is added only when a role is given.
  auto entry = [](const Document& d, std::string_view role) {
    Node l = li()(a("/documentos/" + d.id).cls("doc-related__number")(text(d.fullNumber)),
                  span(std::string(typeLabel(Language::pt, d.type))).cls("muted small"),
                  span(core::formatMoney(d.total, d.currency)).cls("tabular small"));
    if (!role.empty()) l.add(span(std::string(role)).cls("badge tone-neutral"));
    return l;
  };
  bool any = false;
  // The origin is listed first under the "Origem" badge. If related held the origin twice, both
  // copies would carry it.
  if (doc.relatedTo) {
    for (const auto& d : related)
      if (d.id == *doc.relatedTo) {
        list.add(entry(d, "Origem"));
        any = true;
      }
  }
  for (const auto& d : related) {
    // Skips the document itself and the origin already listed above, so each remaining related
    // document appears once, without a badge.
    if (d.id == doc.id || (doc.relatedTo && d.id == *doc.relatedTo)) continue;
    list.add(entry(d, {}));
    any = true;
  }
  Node body = div().cls("panel__body");
  if (any) body.add(std::move(list));
  else body.add(p("Sem documentos associados.").cls("muted small"));
  return section().cls("panel doc-panel").id("painel-associados").attr("aria-labelledby", "associados-titulo")(
      div().cls("panel__header")(h2("Documentos associados").id("associados-titulo")), std::move(body));
}

// The document's history: its own milestones, then the logged events, newest first.
Node historyPanel(shell::RequestContext& ctx, const Document& doc) {
  Node list = ol().cls("doc-history");
  // A step with an empty time or person omits that span, so the built-in steps below show only
  // their text.
  auto entry = [&](const std::string& what, const std::string& when, const std::string& who = {}) {
    Node l = li()(span(what).cls("doc-history__what"));
    if (!when.empty()) l.add(span(when).cls("muted small"));
    if (!who.empty()) l.add(span(who).cls("muted small"));
    list.add(std::move(l));
  };
  // The fixed steps come first in this order (created, issued, communicated, received, voided).
  // The logged events follow in the order documentHistory returns them.
  entry("Criado", core::formatDateTime(doc.createdAt));
  if (doc.status != DocumentStatus::draft) {
    entry("Emitido em " + dayMonthYear(doc.issueDate) + (doc.hash ? " com a assinatura " + *doc.hash : std::string()), "");
  }
  if (doc.agtStatus == AgtStatus::communicated) entry("Comunicado à AGT", "");
  // A single line sums every payment on the document. The method is added lower-cased only when
  // one is recorded.
  if (doc.paid > 0) {
    std::string t = "Recebido " + core::formatMoney(doc.paid, doc.currency);
    if (doc.paymentMethod && !doc.paymentMethod->empty()) t += " por " + lowerText(*doc.paymentMethod);
    entry(t, "");
  }
  if (doc.status == DocumentStatus::void_) entry("Anulado", doc.voidedAt ? core::formatDateTime(*doc.voidedAt) : "");
  // No link service means no logged events, and the panel keeps only the built-in steps.
  for (const auto& e : documentHistory(ctx, doc.id)) entry(e.label, core::formatDateTime(e.at), e.by);
  return section().cls("panel doc-panel").id("historico").attr("aria-labelledby", "historico-titulo")(
      div().cls("panel__header")(h2("Histórico").id("historico-titulo")), div().cls("panel__body")(std::move(list)));
}

// Reads the :id route parameter. Errors from the service propagate; documentPage alone turns a
// not-found into the 404 panel, while the fragment and preview routes let it through.
Document readDocument(shell::RequestContext& ctx) {
  return ctx.core.services().get<DocumentService>().get(ctx.core, ctx.req.param("id"));
}

// The retry link points at the same path, so it simply reloads the request. The panel is answered
// with status 404.
web::Response notFoundPanel(shell::RequestContext& ctx) {
  Node c = div().cls("page")(div().cls("guard-panel")(
      shell::icon("file-text"), h1("Documento não encontrado"), p("O documento não existe ou não tem acesso a ele.").cls("muted"),
      a(ctx.req.path).cls("btn")(shell::icon("refresh-cw"), text("Tentar novamente"))));
  return shell::layoutPage(ctx, {.title = "Documento não encontrado · Nimbora+"}, std::move(c), 404);
}

// Maps the "aviso" query value to a toast; an unknown or absent code gives an empty string and no
// toast. "recibo-n" names the number of the document being shown.
std::string flashFor(const std::string& code, const Document& doc) {
  if (code == "recibo") return "Recibo emitido.";
  if (code == "recibo-n") return "Recibo " + doc.fullNumber + " emitido.";
  if (code == "anulado") return "Documento anulado.";
  if (code == "emitida") return "Fatura emitida.";
  return {};
}

}  // namespace

// Reads the document, its related documents and the two permissions once. Every part of the page,
// including which dialogs exist, is then derived from the resulting DocumentActions.
web::Response documentPage(shell::RequestContext& ctx) {
  Document doc;
  try {
    doc = readDocument(ctx);
  } catch (const core::AppError& e) {
    // Only a not-found error becomes the friendly panel; any other AppError is rethrown unchanged.
    if (e.code() == core::codes::notFound) return notFoundPanel(ctx);
    throw;
  }
  auto& service = ctx.core.services().get<DocumentService>();
  const auto related = service.related(ctx.core, doc.id);
  const bool canCreate = shell::can(ctx, core::perm::documentsCreate);
  const bool canVoid = shell::can(ctx, core::perm::documentsVoid);
  const DocumentActions act = documentActions(doc, canCreate, canVoid);

  Node title = div().cls("doc-title")(h1(doc.fullNumber), statusBadge(doc));
  // Only a void document still pending at the AGT hides the AGT badge; every other combination
  // shows it.
  if (!(doc.status == DocumentStatus::void_ && doc.agtStatus == AgtStatus::pending)) title.add(agtBadge(doc));
  Node head = div().cls("page-header doc-header no-print")(
      a("/documentos").cls("doc-back small")(shell::icon("chevron-left", "icon--sm"), text("Documentos")),
      div().cls("doc-header__row")(
          div()(std::move(title),
                p(std::string(typeLabel(Language::pt, doc.type)) + " · " + core::consumerName(doc.customerName) + " · " +
                  money(doc.total, doc.currency))
                    .cls("muted doc-subtitle")),
          actionBar(doc, act)));

  Node paperBox = div().cls("doc-paper-scroll")(documentPaper(ctx, doc, related));
  // The AGT area fills its panel once the page is shown (issued documents of a reported type).
  Node agtSlot = section().id("painel-agt").cls("doc-agt-slot");
  // Other documents keep an empty section that is never fetched.
  if (doc.status != DocumentStatus::draft && agtDocumentTypes.contains(doc.type))
    agtSlot.attr("hx-get", "/agt/documento/" + doc.id).attr("hx-trigger", "load");
  Node side = aside().cls("doc-side no-print")(summaryPanel(doc), std::move(agtSlot),
                                     relatedPanel(doc, related), historyPanel(ctx, doc));
  Node content = div().cls("page doc-page")(std::move(head), notices(doc, act).cls("no-print"),
                                            div().cls("doc-layout")(std::move(paperBox), std::move(side)));
  // Each dialog and slot is added under the same condition as the control in actionBar that opens
  // or fills it.
  if (act.receipt) content.add(receiptDialog(ctx, doc));
  if (act.voidDocument) content.add(voidDialog(doc, act));
  if (act.deleteDraft) content.add(deleteDialog(doc));
  if (doc.status != DocumentStatus::draft) content.add(div().id("enviar-lugar"));
  if (act.recurring) content.add(div().id("recorrente-lugar"));
  // The toast is appended last, after the dialogs, inside the page content.
  const std::string flash = flashFor(ctx.req.queryParam("aviso"), doc);
  if (!flash.empty()) content.add(flashToast(flash));
  return shell::layoutPage(ctx, {.title = doc.fullNumber + " · Documentos · Nimbora+"}, std::move(content));
}

// Re-renders only the history panel, with the same id "historico", so it can be fetched on its
// own.
web::Response documentHistoryFragment(shell::RequestContext& ctx) {
  return web::Response::html(historyPanel(ctx, readDocument(ctx)).str());
}

// The empty 200 answer has no body; the service call is the whole effect.
web::Response documentMarkPrinted(shell::RequestContext& ctx) {
  ctx.core.services().get<DocumentService>().markPrinted(ctx.core, ctx.req.param("id"));
  return web::Response::html("", 200);
}

// Any error from the service propagates before the redirect. A successful delete lands on the list
// with aviso=eliminado.
web::Response documentDeleteDraft(shell::RequestContext& ctx) {
  ctx.core.services().get<DocumentService>().deleteDraft(ctx.core, ctx.req.param("id"));
  return shell::redirect(ctx, "/documentos?aviso=eliminado");
}

web::Response documentVoid(shell::RequestContext& ctx) {
  // The service holds the rules and their wording; the dialog only keeps the button off until they can pass.
  const std::string id = ctx.req.param("id");
  // The checkbox is posted only when ticked, so an empty value means false. Types without the
  // checkbox always send false.
  ctx.core.services().get<DocumentService>().voidDocument(ctx.core, id, ctx.req.formValue("motivo"),
                                                          !ctx.req.formValue("erro_partes").empty());
  return shell::redirect(ctx, "/documentos/" + id + "?aviso=anulado");
}

// The amount field is named "valor", so the hx-get from the dialog sends its text under that query
// key.
web::Response documentPaymentPreview(shell::RequestContext& ctx) {
  return web::Response::html(paymentState(readDocument(ctx), ctx.req.queryParam("valor")).str());
}

web::Response documentRegisterPayment(shell::RequestContext& ctx) {
  const Document doc = readDocument(ctx);
  const auto amount = core::parseNumber(ctx.req.formValue("valor"));
  // The negated comparison also rejects NaN, since NaN > 0 is false. The half-cent margin matches
  // the one paymentState uses.
  if (!amount || !(*amount > 0) || *amount > outstandingOf(doc) + 0.005) {
    throw core::AppError("O valor tem de ser positivo e não exceder o valor em dívida.", core::codes::validation);
  }
  std::string method = ctx.req.formValue("forma");
  // A method not in paymentMethods is replaced by the default without an error.
  if (std::find(paymentMethods.begin(), paymentMethods.end(), method) == paymentMethods.end()) method = defaultPaymentMethod;
  // The amount is rounded to cents before the service sees it. The redirect opens the new
  // receipt's page, not the invoice's.
  const auto result = ctx.core.services().get<DocumentService>().registerPayment(ctx.core, doc.id, roundMoney(*amount), method);
  return shell::redirect(ctx, "/documentos/" + result.receipt.id + "?aviso=recibo");
}

}  // namespace nimbora::documents::ui
