// The accounting screen's forms and the requests behind them: a manual entry (its line table,
// totals and status line checked on the server as the user types), deleting it, a new account,
// closing and reopening a year, and the report files.
#include <cmath>

#include <nlohmann/json.hpp>

#include "client/accounting/accounting_export.hpp"
#include "client/accounting/accounting_service.hpp"
#include "client/accounting/ui/manual_form.hpp"
#include "client/accounting/ui/pages.hpp"
#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/format.hpp"
#include "client/core/text.hpp"
#include "client/documents/rules.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"
#include "client/shell/pages.hpp"

namespace nimbora::accounting::ui {

using namespace web::html;

namespace {

AccountingService& service(shell::RequestContext& ctx) { return ctx.core.services().get<AccountingService>(); }

// Collects every value posted under a repeated field name, in the order equal_range yields them.
// An absent field gives an empty vector.
std::vector<std::string> formValues(const web::Request& req, const std::string& name) {
  std::vector<std::string> out;
  const auto [from, to] = req.form.equal_range(name);
  for (auto it = from; it != to; ++it) out.push_back(it->second);
  return out;
}

// Any typed amount that fails to parse, or parses to a value that is not finite, counts as 0.
// Blank or stray text therefore adds nothing to the totals and never reaches the service as a
// number.
double amountOf(const std::string& typed) {
  const auto v = core::parseNumber(typed);
  return v && std::isfinite(*v) ? *v : 0;
}

// Rebuilds the form's state from the posted fields. Lines are paired by position: the i-th account
// goes with the i-th debit and credit, and a missing amount is left blank. The account selectors
// alone set the line count, capped at 200, and the table is padded with empty lines to at least
// two rows.
ManualState manualFromForm(const web::Request& req) {
  ManualState s;
  s.date = req.formValue("data");
  s.description = req.formValue("descricao");
  s.reference = req.formValue("documento");
  const auto accounts = formValues(req, "conta");
  const auto debits = formValues(req, "debito");
  const auto credits = formValues(req, "credito");
  // Drops any lines the state starts with, so only the posted lines remain before the padding.
  s.lines.clear();
  for (std::size_t i = 0; i < accounts.size() && i < 200; ++i) {
    s.lines.push_back({accounts[i], i < debits.size() ? debits[i] : "", i < credits.size() ? credits[i] : ""});
  }
  while (s.lines.size() < 2) s.lines.push_back({});
  return s;
}

// Only the current year and the one before it can be chosen. If the current year is N, ano=N-1
// gives N-1, while N-2, a blank or a malformed value all fall back to N.
int yearOf(const web::Request& req, const core::Context& ctx) {
  const int current = documents::yearOfDate(core::angolaDate(ctx.now()));
  return req.formValue("ano") == std::to_string(current - 1) ? current - 1 : current;
}

// Leaves the current year out of the query because it is the screen's default. For the previous
// year with tab "lancamentos" and extra "aviso=registado" it gives
// "/contabilidade?ano=…&aba=lancamentos&aviso=registado". For the current year with no tab or
// extra it gives "/contabilidade".
std::string pageAddress(int year, const core::Context& ctx, const std::string& tab, const std::string& extra) {
  const int current = documents::yearOfDate(core::angolaDate(ctx.now()));
  std::string q = year == current ? "" : "ano=" + std::to_string(year);
  if (!tab.empty()) q += (q.empty() ? "" : "&") + std::string("aba=") + tab;
  if (!extra.empty()) q += (q.empty() ? "" : "&") + extra;
  return "/contabilidade" + (q.empty() ? "" : "?" + q);
}

// Returns the re-rendered form as the body, so htmx swaps it in place with its error shown. The
// same message is fired as a "toast" event with a danger tone through the trigger header.
web::Response refused(Node form, const std::string& message) {
  web::Response r = web::Response::html(form.str());
  r.hxTrigger("toast", nlohmann::json{{"message", message}, {"tone", "danger"}}.dump());
  return r;
}

// Totals, the status line and the button, as the form's values stand.
Node manualSummary(const ManualState& s) {
  // Every line's amounts go into the totals, even lines with no account. Only lines that name an
  // account count toward the two-line minimum, and each of those must carry an amount.
  double debit = 0, credit = 0;
  bool everyLineHasAmount = true;
  int withAccount = 0;
  for (const auto& l : s.lines) {
    const double d = amountOf(l.debit), c = amountOf(l.credit);
    debit += d;
    credit += c;
    if (!core::isBlank(l.account)) {
      ++withAccount;
      // Written as !(x > 0), so a line with an account and only zero or negative amounts blocks
      // registering.
      if (!(d > 0) && !(c > 0)) everyLineHasAmount = false;
    }
  }
  // Both totals are rounded before they are compared. Floating sums such as 0.1 + 0.2 then match
  // 0.3 as money, so the equality test, the status text and the button agree.
  debit = documents::roundMoney(debit);
  credit = documents::roundMoney(credit);
  std::string status;
  // The shortfall is named on the side that lacks it. With debit 100 and credit 60, the difference
  // of 40 is reported "a crédito".
  if (debit == 0 && credit == 0) status = "Preencha os valores a débito e a crédito.";
  else if (debit == credit) status = "Lançamento equilibrado.";
  else if (debit > credit) status = "Diferença de " + core::formatMoney(documents::roundMoney(debit - credit)) + " a crédito.";
  else status = "Diferença de " + core::formatMoney(documents::roundMoney(credit - debit)) + " a débito.";
  // The button is enabled only when all of these hold: the trimmed description has at least three
  // characters (counted by utf8Length), the debit total is positive and equals the credit total,
  // at least two lines name an account, and each of those lines has an amount. createManual can
  // still refuse the entry; manualPost handles that.
  const bool ready = core::utf8Length(core::jsTrim(s.description)) >= 3 && debit > 0 && debit == credit &&
                     withAccount >= 2 && everyLineHasAmount;
  // The id "lancamento-resumo" must stay, because it is the target the live fields replace on
  // every check.
  return div().id("lancamento-resumo").cls("acc-manual__summary")(
      p()(text("Totais: "), strong(core::formatMoney(debit)).attr("data-total-debit", ""), text(" a débito, "),
          strong(core::formatMoney(credit)).attr("data-total-credit", ""), text(" a crédito.")),
      p(status).attr("role", "status").attr("data-entry-status", "").clsIf(debit != credit, "text-danger"),
      button("Registar lançamento").cls("btn btn--primary").attr("type", "submit").flag("disabled", !ready)
          .attr("data-register-entry", ""));
}

// The form posts to manualPost and replaces itself with the reply (hx-target this). The hidden
// "ano" carries the year through yearOf on every request, so the form's year survives each
// re-render.
Node manualFormNode(shell::RequestContext& ctx, const ManualState& s, const std::vector<ChartAccount>& chart, int year) {
  Node f = form().cls("acc-manual").id("lancamento-form").attr("method", "post").attr("action", "/contabilidade/lancamentos");
  f.attr("hx-post", "/contabilidade/lancamentos").attr("hx-target", "this").attr("hx-swap", "outerHTML");
  f.add(input("hidden", "_csrf").attr("value", ctx.csrfToken));
  f.add(input("hidden", "ano").attr("value", std::to_string(year)));
  if (!s.error.empty()) {
    f.add(div().cls("notice notice--danger").attr("role", "alert")(shell::icon("circle-alert", "icon--sm"), span(s.error)));
  }
  // Every change asks the server for the totals and the status line.
  auto live = [](Node n) {
    // Each field posts to the check route 250 ms after typing stops, or on change. Only the
    // summary block is replaced, so the inputs being edited are left as they are.
    return std::move(n.attr("hx-post", "/contabilidade/lancamentos/verificar").attr("hx-target", "#lancamento-resumo")
                         .attr("hx-swap", "outerHTML").attr("hx-trigger", "input changed delay:250ms, change"));
  };
  f.add(div().cls("form-grid")(
      div().cls("field")(label("Data").attr("for", "lancamento-data"),
                         live(input("date", "data").id("lancamento-data").attr("value", s.date).attr("required", ""))),
      div().cls("field")(label("Descrição").attr("for", "lancamento-descricao"),
                         live(input("text", "descricao").id("lancamento-descricao").attr("value", s.description)
                                  .attr("required", "").attr("maxlength", "200").attr("data-autofocus", ""))),
      div().cls("field")(label("Documento de suporte").attr("for", "lancamento-documento"),
                         input("text", "documento").id("lancamento-documento").attr("value", s.reference)
                             .attr("maxlength", "100"))));
  Node body = tbody();
  for (std::size_t i = 0; i < s.lines.size(); ++i) {
    const auto& l = s.lines[i];
    const std::string n = std::to_string(i + 1);
    // Every row's selector is named "conta", so formValues reads the rows back in order. Only
    // postable accounts are offered, and the line's current account is preselected.
    Node chooser = select().attr("name", "conta").attr("aria-label", "Conta da linha " + n).attr("data-line-account", n);
    chooser.add(option("Escolher conta").attr("value", ""));
    for (const auto& a : chart) {
      if (!a.postable) continue;
      chooser.add(option(a.code + " " + a.name).attr("value", a.code).flag("selected", a.code == l.account));
    }
    // The debit and credit inputs share their names across rows; manualFromForm pairs them with
    // the accounts by position.
    Node row = tr()(td()(live(std::move(chooser))),
                    td()(live(input("text", "debito").attr("value", l.debit).attr("inputmode", "decimal")
                                  .attr("aria-label", "Débito da linha " + n).attr("data-line-debit", n))),
                    td()(live(input("text", "credito").attr("value", l.credit).attr("inputmode", "decimal")
                                  .attr("aria-label", "Crédito da linha " + n).attr("data-line-credit", n))));
    // Remove buttons appear only when there are more than two lines, which keeps the two-line
    // minimum. Each button sends op "remover-" plus the zero-based row index to manualForm, which
    // re-renders the whole form.
    if (s.lines.size() > 2) {
      row.add(td()(button()(shell::icon("x")).cls("icon-button").attr("type", "button").attr("name", "op")
                       .attr("value", "remover-" + std::to_string(i)).attr("aria-label", "Remover linha")
                       .attr("title", "Remover linha").attr("hx-post", "/contabilidade/lancamentos/formulario")
                       .attr("hx-target", "#lancamento-form").attr("hx-swap", "outerHTML")));
    } else {
      row.add(td());
    }
    body.add(std::move(row));
  }
  f.add(table().cls("data data--compact acc-manual__lines")(
      thead()(tr()(th("Conta"), th("Débito"), th("Crédito"), th()(span("Ações").cls("sr-only")))), std::move(body)));
  // Sends op "adicionar" along with the current values, so a new empty row is added without losing
  // what was typed.
  f.add(button()(shell::icon("plus"), text("Adicionar linha")).cls("btn btn--sm").attr("type", "button")
            .attr("name", "op").attr("value", "adicionar").attr("hx-post", "/contabilidade/lancamentos/formulario")
            .attr("hx-target", "#lancamento-form").attr("hx-swap", "outerHTML").attr("data-add-line", ""));
  f.add(manualSummary(s));
  return f;
}

}  // namespace

// The title's id is derived from the dialog's id and referenced by aria-labelledby, so each dialog
// id on a page must be distinct. Passing alert gives the dialog the alertdialog role.
Node accDialog(const std::string& id, const std::string& titleText, Node body, bool alert) {
  Node d = el("dialog").id(id).cls("acc-dialog").attr("aria-labelledby", id + "-titulo").attr("data-acc-dialog", "")
               .attr("data-autoopen", "");
  if (alert) d.attr("role", "alertdialog");
  d(div().cls("dialog__header")(h2(titleText).id(id + "-titulo"),
                                button()(shell::icon("x")).cls("icon-button").attr("type", "button")
                                    .attr("aria-label", "Fechar").attr("data-dialog-close", "")),
    std::move(body));
  return d;
}

Node manualPanel(shell::RequestContext& ctx, const ManualState& s, const std::vector<ChartAccount>& chart, int year) {
  return accDialog("lancamento", "Novo lançamento manual",
                   div().cls("dialog__body")(
                       p("Diário de operações diversas. O total a débito tem de igualar o total a crédito.").cls("muted"),
                       manualFormNode(ctx, s, chart, year)),
                   false)
      .cls("acc-dialog--wide").attr("data-manual-entry", "");
}

// Unlike the entry lines, the grouping selector lists every chart account, postable or not, and
// preselects the one previously chosen. A failed post re-renders this form with its error.
Node accountPanel(shell::RequestContext& ctx, const AccountState& s, const std::vector<ChartAccount>& chart, int year) {
  Node f = form().id("conta-form").attr("method", "post").attr("action", "/contabilidade/contas");
  f.attr("hx-post", "/contabilidade/contas").attr("hx-target", "this").attr("hx-swap", "outerHTML");
  f.add(input("hidden", "_csrf").attr("value", ctx.csrfToken));
  f.add(input("hidden", "ano").attr("value", std::to_string(year)));
  if (!s.error.empty()) {
    f.add(div().cls("notice notice--danger").attr("role", "alert")(shell::icon("circle-alert", "icon--sm"), span(s.error)));
  }
  Node parent = select().attr("name", "agrupamento").id("conta-agrupamento");
  parent.add(option("Escolher conta").attr("value", ""));
  for (const auto& a : chart) {
    parent.add(option(a.code + " " + a.name).attr("value", a.code).flag("selected", a.code == s.parent));
  }
  f.add(div().cls("form-grid")(
      div().cls("field")(label("Conta de agrupamento").attr("for", "conta-agrupamento"),
                         std::move(parent.attr("data-autofocus", ""))),
      div().cls("field")(label("Código").attr("for", "conta-codigo"),
                         input("text", "codigo").id("conta-codigo").attr("value", s.code).attr("maxlength", "20")
                             .attr("aria-describedby", "conta-codigo-dica"),
                         p("Deve começar pelo código do agrupamento. Exemplo: 62.1").cls("hint").id("conta-codigo-dica")),
      div().cls("field")(label("Designação").attr("for", "conta-designacao"),
                         input("text", "designacao").id("conta-designacao").attr("value", s.name)
                             .attr("maxlength", "120"))));
  f.add(div().cls("actions acc-dialog__actions")(
      button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""),
      button("Criar conta").cls("btn btn--primary").attr("type", "submit")));
  return accDialog("conta", "Nova conta",
                   div().cls("dialog__body")(p("Subconta de movimento dentro de um agrupamento existente.").cls("muted"),
                                             std::move(f)),
                   false)
      .attr("data-new-account-panel", "");
}

// Serves the live check: it renders only the summary from the posted values and stores nothing.
web::Response manualCheck(shell::RequestContext& ctx) {
  return web::Response::html(manualSummary(manualFromForm(ctx.req)).str());
}

// Handles adding and removing lines. Adding stops at 200 lines, matching the cap in
// manualFromForm. Removing never goes below two lines.
web::Response manualForm(shell::RequestContext& ctx) {
  ManualState s = manualFromForm(ctx.req);
  const std::string op = ctx.req.formValue("op");
  if (op == "adicionar" && s.lines.size() < 200) s.lines.push_back({});
  if (op.starts_with("remover-") && s.lines.size() > 2) {
    // Reads the row index from the text after "remover-" (eight characters). An index past the
    // last line is ignored.
    const std::size_t i = std::strtoul(op.c_str() + 8, nullptr, 10);
    if (i < s.lines.size()) s.lines.erase(s.lines.begin() + static_cast<long>(i));
  }
  const auto chart = service(ctx).plan(ctx.core);
  return web::Response::html(manualFormNode(ctx, s, chart, yearOf(ctx.req, ctx.core)).str());
}

// Blank or unparsable amounts reach the service as 0 through amountOf.
web::Response manualPost(shell::RequestContext& ctx) {
  ManualState s = manualFromForm(ctx.req);
  const int year = yearOf(ctx.req, ctx.core);
  ManualInput in{s.date, s.description, s.reference, {}};
  for (const auto& l : s.lines) in.lines.push_back({l.account, amountOf(l.debit), amountOf(l.credit)});
  try {
    const auto entry = service(ctx).createManual(ctx.core, in);
    // The redirect goes to the year of the stored entry's date, not the form's year. An entry
    // dated in the previous year therefore opens that year's journal.
    const int entryYear = documents::yearOfDate(entry.date);
    return shell::redirect(ctx, pageAddress(entryYear, ctx.core, "lancamentos", "aviso=registado"));
  } catch (const core::AppError& e) {
    s.error = e.message();
    // The chart is read again so the re-rendered form keeps its account choices, and the form
    // keeps the typed values beside the error.
    return refused(manualFormNode(ctx, s, service(ctx).plan(ctx.core), year), e.message());
  }
}

// A refused deletion returns a 422 with the service's message. On success the page redirects to
// the journal tab of the form's year.
web::Response manualDelete(shell::RequestContext& ctx) {
  const int year = yearOf(ctx.req, ctx.core);
  try {
    service(ctx).deleteManual(ctx.core, ctx.req.formValue("id"));
  } catch (const core::AppError& e) {
    return web::Response::error(422, e.message());
  }
  return shell::redirect(ctx, pageAddress(year, ctx.core, "lancamentos", "aviso=eliminado"));
}

web::Response accountPost(shell::RequestContext& ctx) {
  const int year = yearOf(ctx.req, ctx.core);
  // The fields are kept in the order parent, code, name, error, so a refused post re-renders what
  // the user typed.
  AccountState s{ctx.req.formValue("agrupamento"), ctx.req.formValue("codigo"), ctx.req.formValue("designacao"), ""};
  try {
    service(ctx).addAccount(ctx.core, s.code, s.name, s.parent);
  } catch (const core::AppError& e) {
    s.error = e.message();
    // The panel's form alone: htmx swaps it in place.
    const auto chart = service(ctx).plan(ctx.core);
    Node panel = accountPanel(ctx, s, chart, year);
    // Returns only the form: the panel nests header and body under the dialog, and the form sits
    // in the body, two levels down. The form's target is itself, so sending the whole dialog would
    // nest a dialog inside it. The whole panel is the fallback.
    for (const auto& child : panel.children())
      for (const auto& inner : child.children())
        if (inner.tag() == "form") return refused(inner, e.message());
    return refused(std::move(panel), e.message());
  }
  return shell::redirect(ctx, pageAddress(year, ctx.core, "plano", "aviso=conta"));
}

web::Response closePost(shell::RequestContext& ctx) {
  const int year = yearOf(ctx.req, ctx.core);
  try {
    // A refusal from the service comes back as a 422 with its message. A success redirects to the
    // closing tab of the same year.
    service(ctx).closeYear(ctx.core, year);
  } catch (const core::AppError& e) {
    return web::Response::error(422, e.message());
  }
  return shell::redirect(ctx, pageAddress(year, ctx.core, "encerramento", "aviso=encerrado"));
}

web::Response reopenPost(shell::RequestContext& ctx) {
  const int year = yearOf(ctx.req, ctx.core);
  try {
    // Mirrors closePost, with the service's reopening and its own notice.
    service(ctx).reopenYear(ctx.core, year);
  } catch (const core::AppError& e) {
    return web::Response::error(422, e.message());
  }
  return shell::redirect(ctx, pageAddress(year, ctx.core, "encerramento", "aviso=reaberto"));
}

// GET /contabilidade/exportar?relatorio=razao|balancete|demonstracoes|iva&ano=&conta=&fecho=1&formato=csv|xlsx
web::Response reportFile(shell::RequestContext& ctx) {
  // Picks the year with the same rule as yearOf, but reads it from the query string, because this
  // is a GET.
  const int current = documents::yearOfDate(core::angolaDate(ctx.core.now()));
  const std::string y = ctx.req.queryParam("ano");
  const int year = y == std::to_string(current - 1) ? current - 1 : current;
  const std::string report = ctx.req.queryParam("relatorio");
  auto& acc = service(ctx);
  const bool xlsx = ctx.req.queryParam("formato") == "xlsx";
  ReportTable table;
  if (report == "razao") {
    // Streamed: the account's lines go into the file as they are read.
    const std::string account = ctx.req.queryParam("conta");
    // Called with no lines, it supplies only the file name, sheet, header and numeric columns for
    // the streamed file.
    const ReportTable shape = ledgerTable(account, {});
    ReportFile file(xlsx ? ReportFile::Format::xlsx : ReportFile::Format::csv, shape.fileBase, shape.sheet, shape.header,
                    shape.figures);
    // Stays false if no account was given or the account had no lines. Either way the request gets
    // a 404 instead of an empty file.
    bool any = false;
    if (!account.empty()) {
      acc.eachLedgerLine(ctx.core, year, account, [&](const LedgerLine& l) {
        any = true;
        // The columns follow the header from ledgerTable: date, number, description, debit, credit
        // and running balance.
        file.row({l.date, l.number, l.description, figure(l.debit), figure(l.credit), figure(l.balance)});
      });
    }
    if (!any) return web::Response::error(404, "Não há movimentos para esta conta no exercício.");
    return shell::downloadResponse(file.finish());
  }
  if (report == "balancete") {
    // The trial balance includes closing entries only when fecho=1.
    table = trialTable(year, trialBalance(acc.totals(ctx.core, year, ctx.req.queryParam("fecho") == "1"), acc.plan(ctx.core)));
  } else if (report == "demonstracoes") {
    const auto chart = acc.plan(ctx.core);
    // The statements get two sets of totals for the year, first with closing entries and then
    // without.
    table = statementsTable(year, financialStatements(acc.totals(ctx.core, year, true), chart),
                            financialStatements(acc.totals(ctx.core, year, false), chart));
  } else if (report == "iva") {
    table = vatTable(year, acc.vat(ctx.core, year));
  } else {
    return web::Response::error(404, "Relatório desconhecido.");
  }
  // The table is built whole and then written as XLSX when formato=xlsx. Any other format value
  // gives CSV.
  return shell::downloadResponse(xlsx ? xlsxFile(table) : csvFile(table));
}

}  // namespace nimbora::accounting::ui
