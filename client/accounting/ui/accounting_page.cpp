// The accounting screen: the year selector and the tabs (summary, journal, chart, ledger, trial
// balance, statements, VAT settlement, closing), each rendered on the server from the stored
// journal. Dialog-like steps (a new entry, a new account, confirmations) are states of the
// address, so a reload shows the same thing and nothing needs a script of its own.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "client/accounting/accounting_export.hpp"
#include "client/accounting/accounting_service.hpp"
#include "client/accounting/ui/manual_form.hpp"
#include "client/accounting/ui/pages.hpp"
#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/format.hpp"
#include "client/core/jsnumber.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/documents/rules.hpp"
#include "client/documents/services.hpp"
#include "client/shell/figures.hpp"
#include "client/shell/fiscal_nav.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"
#include "client/web/html.hpp"

namespace nimbora::accounting::ui {

using namespace web::html;
using shell::figure;

namespace {

// Shared by every response this handler builds, including the disabled-module guard and the
// load-failure panel, so the browser title is the same in every state.
constexpr const char* kTitle = "Contabilidade · Nimbora+";

// One entry of the tab bar: key is the value of the "aba" query parameter and the check against
// the address, label is the visible text.
struct Tab {
  const char* key;
  const char* label;
};
// The order here is the order of the tab bar, and accountingPage accepts an "aba" value only if it
// equals one of these keys; anything else falls back to "resumo".
constexpr Tab kTabs[] = {{"resumo", "Resumo"},
                         {"lancamentos", "Lançamentos"},
                         {"plano", "Plano de contas"},
                         {"razao", "Razão"},
                         {"balancete", "Balancete"},
                         {"demonstracoes", "Balanço e resultados"},
                         {"iva", "Apuramento de IVA"},
                         {"encerramento", "Encerramento"}};

// Journal codes and their labels for the journal filter select; the code is what travels in the
// "diario" parameter and what the service filters on.
const std::pair<const char*, const char*> kJournalNames[] = {
    {"ABE", "Abertura"}, {"VEN", "Vendas"}, {"COM", "Compras"}, {"CXB", "Caixa e bancos"}, {"DIV", "Diversos"},
    {"ENC", "Encerramento"}};

// Every tab reaches the accounting data through this lookup on the request's core service registry
// rather than holding the service itself.
AccountingService& service(shell::RequestContext& ctx) { return ctx.core.services().get<AccountingService>(); }

// Values under half a cent in magnitude print as zero, so a residue such as -0.001 left by
// floating sums shows as a plain zero instead of a signed amount.
std::string money(double v) { return core::formatMoney(std::abs(v) < 0.005 ? 0 : v); }
// Blank below half a cent, as the reports show empty cells.
std::string cell(double v) { return std::abs(v) < 0.005 ? "" : core::formatMoney(v); }

// The tone becomes part of the class, e.g. tone "danger" gives "badge tone-danger".
Node badge(std::string_view text, std::string_view tone) {
  return span(std::string(text)).cls("badge tone-" + std::string(tone));
}

// Per-request state computed once in accountingPage and passed read-only to each tab. year is the
// exercise shown, currentYear the year of today's date, closed whether year is in the service's
// closed list, poster whether the user may post, chart the full account plan used for names, and
// entryCount the number of entries in year.
struct View {
  int year = 0;
  int currentYear = 0;
  std::string tab = "resumo";
  bool closed = false;
  bool poster = false;
  std::vector<ChartAccount> chart;
  long long entryCount = 0;
};

// Rows per page for both the journal and the ledger; the service is asked for this many rows from
// offset (page - 1) * kPageSize.
constexpr long kPageSize = 50;

// "pagina" of the address, from 1; the offset of its first row.
long pageOf(const shell::RequestContext& ctx) {
  // atol yields 0 for a missing or non-numeric value, and anything below 2 (0, negatives) becomes
  // page 1, so "pagina=abc" and "pagina=-3" both show the first page.
  const long n = std::atol(ctx.req.queryParam("pagina").c_str());
  return n > 1 ? n : 1;
}

// Previous and next page links when the rows do not fit on one page.
Node pager(const std::string& base, long page, long long total, const char* one, const char* many) {
  // Ceiling division with a floor of one page: total 120 gives (120 + 49) / 50 = 3 pages, total 0
  // gives 1, and a single page renders no pager at all.
  const long pages = static_cast<long>(std::max<long long>(1, (total + kPageSize - 1) / kPageSize));
  if (pages <= 1) return text("");
  auto link = [&](long to, const char* iconName, const char* labelText) {
    // The base address may already carry a query (year, tab, filters), so the page parameter is
    // joined with "&" in that case and "?" otherwise. Page 1 gets no "pagina" at all, matching the
    // address pageOf treats as the default.
    const std::string sep = base.find('?') == std::string::npos ? "?" : "&";
    Node l = a(base + (to > 1 ? sep + "pagina=" + std::to_string(to) : "")).cls("icon-button")
                 .attr("aria-label", labelText)(shell::icon(iconName));
    return l;
  };
  Node out = nav().cls("table-footer acc-pager").attr("aria-label", "Páginas");
  // The shown page is clamped to the last one, so an address asking for page 7 of 3 reads "Página
  // 3 de 3" and its previous link goes to page 2.
  Node inner = div().cls("pager")(span("Página " + std::to_string(std::min(page, pages)) + " de " + std::to_string(pages)));
  // At the edges the link is replaced by a disabled button, so the control keeps its place in the
  // layout instead of disappearing.
  if (page > 1) inner.add(link(std::min(page, pages) - 1, "chevron-left", "Página anterior"));
  else inner.add(button()(shell::icon("chevron-left")).cls("icon-button").attr("type", "button").attr("aria-label", "Página anterior").flag("disabled"));
  if (page < pages) inner.add(link(page + 1, "chevron-right", "Página seguinte"));
  else inner.add(button()(shell::icon("chevron-right")).cls("icon-button").attr("type", "button").attr("aria-label", "Página seguinte").flag("disabled"));
  // The count uses the singular word only for exactly one row, e.g. "1 lançamento" but "0
  // lançamentos".
  out.add(span(std::to_string(total) + " " + (total == 1 ? one : many)).cls("muted small"));
  out.add(std::move(inner));
  return out;
}

// Builds a link back to this page while leaving defaults out: the current year adds no "ano" and
// the summary tab adds no "aba". With the previous year selected, tab "razao" and extra "conta=X",
// the result is "/contabilidade?ano=<that year>&aba=razao&conta=X"; for the current year and
// summary with no extra it is just "/contabilidade".
std::string address(const View& v, const std::string& tab, const std::string& extra = "") {
  std::string q;
  auto add = [&](const std::string& part) {
    if (part.empty()) return;
    q += (q.empty() ? "?" : "&") + part;
  };
  // This mirrors accountingPage, which treats an absent "ano" as the current year, so omitting it
  // keeps the address short without changing what is shown.
  if (v.year != v.currentYear) add("ano=" + std::to_string(v.year));
  if (tab != "resumo") add("aba=" + tab);
  add(extra);
  return "/contabilidade" + q;
}

// Linear search over the whole chart; a code not in the plan still renders, with the fixed label
// instead of a name.
std::string nameOf(const View& v, const std::string& code) {
  for (const auto& a : v.chart)
    if (a.code == code) return a.name;
  return "Conta desconhecida";
}

Node notice(const std::string& message) {
  return div().cls("notice notice--danger").attr("role", "alert")(shell::icon("circle-alert", "icon--sm"), span(message));
}

Node emptyState(const std::string& title, const std::string& text) {
  return div().cls("panel")(div().cls("empty-state")(h2(title), p(text)));
}

// When disabled, plain disabled buttons stand in for the links so no empty export can be
// downloaded. The query must already name the report and year; the format is appended last.
// hx-boost="false" makes the download a normal navigation rather than an htmx-boosted one.
Node exportLinks(const std::string& query, bool disabled) {
  Node out = div().cls("actions acc-export");
  for (const auto& [format, labelText] : {std::pair{"csv", "Exportar CSV"}, std::pair{"xlsx", "Exportar XLSX"}}) {
    if (disabled) {
      out.add(button(labelText).cls("btn").attr("type", "button").flag("disabled"));
    } else {
      out.add(a("/contabilidade/exportar?" + query + "&formato=" + format)
                  .cls("btn").attr("hx-boost", "false").attr("download", "").attr("data-export", format)(
                      shell::icon("download"), text(labelText)));
    }
  }
  return out;
}

// Returns 0 when the account has no stored total for the year, so a missing account reads as an
// empty balance rather than an error.
double balanceOf(const std::vector<AccountTotal>& totals, const std::string& account) {
  for (const auto& t : totals)
    if (t.account == account) return t.balance();
  return 0;
}

// ---- Summary ----

Node summaryTab(shell::RequestContext& ctx, const View& v) {
  Node out = div().id("aba-resumo");
  out.add(div().cls("acc-status")(
      badge("Exercício de " + std::to_string(v.year) + (v.closed ? " encerrado" : " aberto"), v.closed ? "neutral" : "success"),
      p("Os lançamentos de faturas e compras são gerados automaticamente. Documentos anulados não são contabilizados.")
          .cls("muted")));
  // The false flag leaves closing entries out, so revenue and cost accounts still carry their
  // year's movement even after the year has been closed.
  const auto open = service(ctx).totals(ctx.core, v.year, false);
  const auto income = financialStatements(open, v.chart);
  double vat = 0;
  // A VAT computation failure is swallowed here so the summary still renders; the VAT figure then
  // shows zero, while the VAT tab itself reports the error.
  try {
    for (const auto& m : service(ctx).vat(ctx.core, v.year)) vat += m.balance;
  } catch (const core::AppError&) {
  }
  vat = documents::roundMoney(vat);
  // The cash figure adds the balances of accounts 43.1 and 45 and rounds the sum to money
  // precision.
  const double cash = documents::roundMoney(balanceOf(open, "43.1") + balanceOf(open, "45"));
  // The VAT label follows the sign of the yearly sum: a negative sum reads as recoverable and its
  // magnitude is shown. The suppliers figure is negated, so it reads positive when the balance()
  // of 32.1 is negative.
  out.add(section().cls("figures figures--four").attr("aria-label", "Indicadores do exercício")(
      figure("Proveitos", money(income.totalRevenue), "revenue"), figure("Custos", money(income.totalCosts), "costs"),
      figure("Resultado do exercício", money(income.result), "result", income.result < 0 ? "danger" : ""),
      figure(vat < 0 ? "IVA a recuperar" : "IVA a pagar", money(std::abs(vat)), "vat"),
      figure("Caixa e bancos", money(cash), "cash"),
      figure("Clientes (a receber)", money(balanceOf(open, "31.1")), "customers"),
      figure("Fornecedores (a pagar)", money(-balanceOf(open, "32.1")), "suppliers")));

  Node latest = section().cls("panel")(div().cls("panel__header")(
      h2("Últimos lançamentos"), a(address(v, "lancamentos")).cls("btn btn--sm").text("Ver diário")));
  // Only the eight most recent entries are fetched for the preview; the full, paginated list lives
  // on the journal tab.
  const auto recent = service(ctx).journal(ctx.core, {.year = v.year, .limit = 8});
  if (recent.entries.empty()) {
    latest.add(p("Ainda não há lançamentos neste exercício. Emita faturas, registe compras ou crie um lançamento manual.")
                   .cls("muted"));
  } else {
    Node body = tbody();
    for (const auto& e : recent.entries) {
      // Each entry is shown by its debit total as a single amount.
      body.add(tr()(td(core::formatDate(e.date)), td(e.number), td(e.description), td(money(debitTotal(e))).cls("num")));
    }
    latest.add(div().cls("table-scroll")(table().cls("data")(
        thead()(tr()(th("Data"), th("Lançamento"), th("Descrição"), th("Valor").cls("num"))), std::move(body))));
  }
  out.add(std::move(latest));
  out.add(p()(text("Quer exportar o ficheiro? "), a("/saft").text("Use o SAF-T (AO) contabilístico.")).cls("muted"));
  return out;
}

// ---- Journal ----

Node entryLines(const View& v, const JournalEntry& e) {
  // One row per line of the entry, with the account name looked up in the chart; zero debits or
  // credits are left blank by cell.
  Node body = tbody();
  for (const auto& l : e.lines) {
    body.add(tr()(td(l.account), td(nameOf(v, l.account)), td(cell(l.debit)).cls("num"), td(cell(l.credit)).cls("num")));
  }
  return table().cls("data data--compact")(
      thead()(tr()(th("Conta"), th("Designação"), th("Débito").cls("num"), th("Crédito").cls("num"))), std::move(body));
}

Node journalTab(shell::RequestContext& ctx, const View& v) {
  Node out = div().id("aba-lancamentos");
  // The search text is trimmed so a query of only spaces counts as no search, both for the service
  // and for the empty-state message below.
  const std::string q = core::jsTrim(ctx.req.queryParam("q"));
  const std::string journal = ctx.req.queryParam("diario");
  Node filters = form().cls("customers__toolbar").attr("method", "get").attr("action", "/contabilidade");
  // The hidden fields keep the selected year and tab across the GET submit, following the same
  // defaults as address.
  if (v.year != v.currentYear) filters.add(input("hidden", "ano").attr("value", std::to_string(v.year)));
  filters.add(input("hidden", "aba").attr("value", "lancamentos"));
  filters.add(label().cls("search-box")(shell::icon("search"),
                                        input("search", "q").attr("value", q).attr("placeholder", "Número, descrição ou documento")
                                            .attr("aria-label", "Número, descrição ou documento")));
  Node select_ = select().attr("name", "diario").attr("aria-label", "Diário");
  select_.add(option("Todos os diários").attr("value", ""));
  for (const auto& [code, name] : kJournalNames) select_.add(option(name).attr("value", code).flag("selected", journal == code));
  filters.add(std::move(select_));
  filters.add(button("Filtrar").cls("btn").attr("type", "submit"));
  // Three states: a closed year shows a disabled button with a reason, a user who may post gets
  // the link that opens the entry form through "novo=1", and anyone else sees no button.
  if (v.closed) {
    filters.add(button("Novo lançamento").cls("btn btn--primary").attr("type", "button").flag("disabled")
                    .attr("title", "Exercício encerrado"));
  } else if (v.poster) {
    filters.add(a(address(v, "lancamentos", "novo=1")).cls("btn btn--primary").attr("data-new-entry", "")(
        shell::icon("plus"), text("Novo lançamento")));
  }
  out.add(std::move(filters));

  // The form is rendered only if the same conditions as the button hold, so typing "novo=1" into
  // the address while the year is closed or without permission shows nothing.
  if (ctx.req.queryParam("novo") == "1" && v.poster && !v.closed) {
    ManualState state;
    // The default date is the selected year followed by everything after the first four characters
    // of today's date, i.e. today's month and day when that date is written year-first, so
    // choosing the previous year proposes the same day in that year.
    state.date = std::to_string(v.year) + core::angolaDate(ctx.core.now()).substr(4);
    out.add(manualPanel(ctx, state, v.chart, v.year));
  }
  // Confirming a deletion.
  if (const std::string id = ctx.req.queryParam("eliminar"); !id.empty() && v.poster && !v.closed) {
    // The dialog posts the entry id and the year with the CSRF token to the delete action. It
    // checks only permission and an open year; which entries offer the delete link is decided
    // further down.
    out.add(accDialog(
        "eliminar", "Eliminar lançamento manual",
        form().attr("method", "post").attr("action", "/contabilidade/lancamentos/eliminar")
            .attr("hx-post", "/contabilidade/lancamentos/eliminar")(
                div().cls("dialog__body")(p("Só os lançamentos manuais do diário de operações diversas podem ser "
                                            "eliminados. Os lançamentos automáticos seguem os documentos.")),
                input("hidden", "_csrf").attr("value", ctx.csrfToken), input("hidden", "id").attr("value", id),
                input("hidden", "ano").attr("value", std::to_string(v.year)),
                div().cls("dialog__footer")(
                    button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""),
                    button("Eliminar").cls("btn btn--danger").attr("type", "submit").attr("data-autofocus", ""))),
        true));
  }

  const long page = pageOf(ctx);
  // The service returns both the requested page of entries and the total matching the filters; the
  // total drives the pager and the empty-state test.
  const auto found = service(ctx).journal(
      ctx.core, {.year = v.year, .journal = journal, .search = q, .offset = (page - 1) * kPageSize, .limit = kPageSize});
  // Both conditions are needed: a page past the end returns no entries but a positive total, and
  // then the list and pager still render so the user can navigate back.
  if (found.entries.empty() && found.total == 0) {
    // A search that finds nothing is not an empty journal.
    if (!q.empty() || !journal.empty()) {
      out.add(emptyState("Nenhum lançamento encontrado", "Altere a pesquisa ou escolha outro diário."));
    } else {
      out.add(emptyState("Sem lançamentos",
                         "Os lançamentos aparecem aqui quando emitir faturas ou registar compras, ou ao criar um "
                         "lançamento manual."));
    }
    return out;
  }
  Node list = div().cls("acc-journal").attr("data-journal", "");
  // The column titles are for the eye; each row reads as one line of text.
  list.add(div().cls("acc-journal__row acc-journal__head").attr("aria-hidden", "true")(
      span("Data"), span("Lançamento"), span("Descrição"), span("Documento"), span("Valor").cls("num")));
  // Each entry is a details element whose summary is the visible row and whose body holds the line
  // table, so lines expand without any script.
  for (const auto& entry : found.entries) {
    const auto* e = &entry;
    Node description = span(e->description);
    if (e->source == "manual") description.add(badge("Manual", "info"));
    if (e->source == "closing") description.add(badge("Encerramento", "neutral"));
    Node details = el("details").cls("acc-entry").attr("data-entry", e->number);
    details.add(el("summary").cls("acc-journal__row")(
        span(core::formatDate(e->date)), span(e->number), std::move(description),
        span(e->reference.value_or("—")), span(money(debitTotal(*e))).cls("num")));
    Node inside = div().cls("acc-entry__body")(entryLines(v, *e));
    // Only manual entries of the DIV journal get the delete link, and only while the year is open
    // and the user may post; automatic entries are tied to their documents.
    if (e->source == "manual" && e->journal == "DIV" && !v.closed && v.poster) {
      inside.add(a(address(v, "lancamentos", "eliminar=" + web::percentEncode(e->id))).cls("btn btn--sm btn--danger")
                     .attr("data-delete-entry", e->id).text("Eliminar lançamento"));
    }
    details.add(std::move(inside));
    list.add(std::move(details));
  }
  out.add(std::move(list));
  // The active search and journal filter are re-encoded into the pager's base address, so moving
  // between pages keeps the same result set.
  std::string filter;
  if (!q.empty()) filter += "q=" + web::percentEncode(q);
  if (!journal.empty()) filter += std::string(filter.empty() ? "" : "&") + "diario=" + web::percentEncode(journal);
  out.add(pager(address(v, "lancamentos", filter), page, found.total, "lançamento", "lançamentos"));
  return out;
}

// ---- Chart ----

Node chartTab(shell::RequestContext& ctx, const View& v) {
  Node out = div().id("aba-plano");
  const std::string q = core::jsTrim(ctx.req.queryParam("q"));
  Node filters = form().cls("customers__toolbar").attr("method", "get").attr("action", "/contabilidade");
  if (v.year != v.currentYear) filters.add(input("hidden", "ano").attr("value", std::to_string(v.year)));
  filters.add(input("hidden", "aba").attr("value", "plano"));
  filters.add(label().cls("search-box")(shell::icon("search"), input("search", "q").attr("value", q)
                                                                   .attr("placeholder", "Pesquisar conta")
                                                                   .attr("aria-label", "Pesquisar conta")));
  filters.add(button("Pesquisar").cls("btn").attr("type", "submit"));
  if (v.poster) {
    filters.add(a(address(v, "plano", "nova=1")).cls("btn btn--primary").attr("data-new-account", "")(
        shell::icon("plus"), text("Nova conta")));
  }
  out.add(std::move(filters));
  out.add(p("Plano de contas base, pré-configurado a partir do PGC-AO. Confirme a estrutura com o seu contabilista antes "
            "de submeter o SAF-T contabilístico.")
              .cls("muted"));
  // The new-account form depends only on permission, not on the year being open, and starts from
  // an empty AccountState.
  if (ctx.req.queryParam("nova") == "1" && v.poster) out.add(accountPanel(ctx, AccountState{}, v.chart, v.year));

  // Matching is a case-insensitive substring test on "code name", so a search can hit either the
  // code or any part of the name.
  const std::string needle = documents::lowerText(q);
  Node body = tbody();
  int count = 0;
  for (const auto& acc : v.chart) {
    if (!needle.empty() && documents::lowerText(acc.code + " " + acc.name).find(needle) == std::string::npos) continue;
    ++count;
    // The indent level is the number of dots, plus one for a two-character code: "43" gives 1,
    // "43.1" gives 1, "43.1.2" gives 2, and a one-character code gives 0. The class is capped at
    // level 5.
    const int level = static_cast<int>(std::count(acc.code.begin(), acc.code.end(), '.')) + (acc.code.size() == 2 ? 1 : 0);
    Node name = td(acc.name).cls("acc-level-" + std::to_string(std::min(level, 5)));
    // A non-postable account is a grouping heading; postable ones are marked custom or standard,
    // depending on the custom flag.
    Node kind = acc.postable ? (acc.custom ? badge("Personalizada", "brand") : badge("Movimento", "info"))
                             : strong("Agrupamento");
    if (!acc.postable) name.cls("acc-group");
    body.add(tr().attr("data-account", acc.code)(td(acc.code), std::move(name), td()(std::move(kind))));
  }
  // The count covers only rows that passed the search, so an empty plan and a search with no hits
  // both end here.
  if (count == 0) {
    out.add(p("Nenhuma conta encontrada.").cls("muted"));
    return out;
  }
  out.add(table().cls("data")(thead()(tr()(th("Código"), th("Designação"), th("Tipo"))), std::move(body)));
  return out;
}

// ---- Ledger ----

Node ledgerTab(shell::RequestContext& ctx, const View& v) {
  Node out = div().id("aba-razao");
  // Accounts with lines in the year: those the stored sums know.
  std::vector<std::string> accounts;
  // The true flag includes closing entries, so accounts touched only by the closing entry can also
  // be chosen.
  for (const auto& t : service(ctx).totals(ctx.core, v.year, true)) accounts.push_back(t.account);
  std::string account = ctx.req.queryParam("conta");
  // A missing or unknown "conta" falls back to the first account with movement, and to none when
  // the year has no lines.
  if (std::find(accounts.begin(), accounts.end(), account) == accounts.end()) {
    account = accounts.empty() ? "" : accounts.front();
  }

  Node chooser = form().cls("customers__toolbar").attr("method", "get").attr("action", "/contabilidade");
  if (v.year != v.currentYear) chooser.add(input("hidden", "ano").attr("value", std::to_string(v.year)));
  chooser.add(input("hidden", "aba").attr("value", "razao"));
  Node select_ = select().attr("name", "conta").id("razao-conta").attr("aria-label", "Conta");
  for (const auto& code : accounts) {
    select_.add(option(code + " " + nameOf(v, code)).attr("value", code).flag("selected", code == account));
  }
  chooser.add(std::move(select_));
  chooser.add(button("Ver razão").cls("btn").attr("type", "submit"));
  const long page = pageOf(ctx);
  // With no account nothing is fetched and an empty LedgerPage with total 0 is used, which leads
  // to the empty state below.
  const auto ledger = account.empty() ? LedgerPage{}
                                      : service(ctx).ledger(ctx.core, v.year, account, (page - 1) * kPageSize, kPageSize);
  // The account is percent-encoded into the export query; export is disabled exactly when the
  // ledger has no lines.
  chooser.add(exportLinks("relatorio=razao&ano=" + std::to_string(v.year) + "&conta=" + web::percentEncode(account),
                          ledger.total == 0));
  out.add(std::move(chooser));
  if (ledger.total == 0) {
    out.add(emptyState("Sem movimentos", "Não há movimentos para esta conta no exercício."));
    return out;
  }
  Node body = tbody();
  // From page 2 on, the first row carries the running balance from before this page
  // (ledger.opening), so the balance column continues from the previous page.
  if (page > 1) {
    body.add(tr().cls("acc-carried").attr("data-carried", "")(td(), td(), td("Saldo transportado"), td(), td(),
                                                             td(money(ledger.opening)).cls("num")));
  }
  for (const auto& l : ledger.lines) {
    body.add(tr()(td(core::formatDate(l.date)).cls("nowrap"), td(l.number).cls("nowrap"), td(l.description),
                  td(cell(l.debit)).cls("num"), td(cell(l.credit)).cls("num"), td(money(l.balance)).cls("num")));
  }
  out.add(div().cls("table-scroll")(table().cls("data").attr("data-ledger", account)(
      caption("Razão da conta " + account + " " + nameOf(v, account)).cls("sr-only"),
      thead()(tr()(th("Data"), th("Lançamento"), th("Descrição"), th("Débito").cls("num"), th("Crédito").cls("num"),
                   th("Saldo").cls("num"))),
      std::move(body))));
  // The pager's base address keeps the chosen account so page links stay on the same ledger.
  out.add(pager(address(v, "razao", "conta=" + web::percentEncode(account)), page, ledger.total, "movimento",
                "movimentos"));
  return out;
}

// ---- Trial balance ----

Node trialTab(shell::RequestContext& ctx, const View& v) {
  Node out = div().id("aba-balancete");
  // "fecho=1" adds the closing entries to the sums; any other value, or none, leaves them out.
  const bool withClosing = ctx.req.queryParam("fecho") == "1";
  // The stored yearly sums: a few rows however many lines the year has.
  const auto rows = trialBalance(service(ctx).totals(ctx.core, v.year, withClosing), v.chart);
  // The totals row is summed here from the rows trialBalance returns, not fetched separately.
  double debit = 0, credit = 0, debtor = 0, creditor = 0;
  for (const auto& r : rows) {
    debit += r.debit;
    credit += r.credit;
    debtor += r.debtor;
    creditor += r.creditor;
  }
  // A tolerance of one cent absorbs floating-point residue: debits and credits that differ by
  // 0.004 still count as balanced.
  const bool balanced = std::abs(debit - credit) < 0.01;
  // The switch is a link to the opposite state: when closing entries are included it drops
  // "fecho", otherwise it adds "fecho=1". The export query carries the same flag so the file
  // matches the screen.
  out.add(div().cls("customers__toolbar")(
      a(address(v, "balancete", withClosing ? "" : "fecho=1")).cls("acc-switch").attr("role", "switch")
          .attr("aria-checked", withClosing ? "true" : "false").attr("data-closing-switch", "")(
              span().cls("acc-switch__track"), text("Incluir lançamentos de encerramento")),
      badge(balanced ? "Balancete equilibrado" : "Balancete desequilibrado", balanced ? "success" : "danger"),
      exportLinks("relatorio=balancete&ano=" + std::to_string(v.year) + (withClosing ? "&fecho=1" : ""), rows.empty())));
  if (rows.empty()) {
    out.add(emptyState("Sem movimentos", "O balancete preenche-se com os lançamentos do exercício."));
    return out;
  }
  Node body = tbody();
  for (const auto& r : rows) {
    body.add(tr().attr("data-trial", r.account)(td(r.account), td(r.name), td(cell(r.debit)).cls("num"),
                                                 td(cell(r.credit)).cls("num"), td(cell(r.debtor)).cls("num"),
                                                 td(cell(r.creditor)).cls("num")));
  }
  out.add(table().cls("data").attr("data-trial-balance", "")(
      thead()(tr()(th("Conta"), th("Designação"), th("Débito").cls("num"), th("Crédito").cls("num"),
                   th("Saldo devedor").cls("num"), th("Saldo credor").cls("num"))),
      std::move(body),
      tfoot()(tr().attr("data-trial-totals", "")(th("Totais").attr("colspan", 2), td(money(debit)).cls("num"),
                                                  td(money(credit)).cls("num"), td(money(debtor)).cls("num"),
                                                  td(money(creditor)).cls("num")))));
  return out;
}

// ---- Statements ----

Node statementSection(const std::string& title, const std::vector<StatementRow>& rows, const std::string& totalLabel,
                      double total, std::optional<double> provisional = std::nullopt) {
  Node body = tbody();
  for (const auto& r : rows) body.add(tr()(td(r.account), td(r.name), td(money(r.value)).cls("num")));
  // The provisional result is added as a row for account 88 after the stored rows, so the equity
  // section shows the year's result before it has been closed into that account.
  if (provisional) {
    body.add(tr().attr("data-provisional", "")(td("88"), td("Resultado do exercício (provisório)"),
                                               td(money(*provisional)).cls("num")));
  }
  Node out = section().cls("acc-statement")(h3(title));
  // "Sem valores" appears only when there are no rows and no provisional row; the total line is
  // printed in every case.
  if (rows.empty() && !provisional) {
    out.add(p("Sem valores.").cls("muted"));
  } else {
    out.add(table().cls("data data--compact")(std::move(body)));
  }
  out.add(p()(strong(totalLabel + ": " + money(total))));
  return out;
}

Node statementsTab(shell::RequestContext& ctx, const View& v) {
  Node out = div().id("aba-demonstracoes");
  // The balance sheet uses totals including closing entries, while the income statement uses
  // totals without them, so revenue and costs still show after closing has moved them to account
  // 88.
  const auto sheet = financialStatements(service(ctx).totals(ctx.core, v.year, true), v.chart);
  const auto income = financialStatements(service(ctx).totals(ctx.core, v.year, false), v.chart);
  out.add(exportLinks("relatorio=demonstracoes&ano=" + std::to_string(v.year), v.entryCount == 0));
  Node balance = section().cls("panel").attr("data-balance-sheet", "")(div().cls("panel__header")(
      h2("Balanço em 31/12/" + std::to_string(v.year)),
      badge(sheet.balanced ? "Equilibrado" : "Desequilibrado", sheet.balanced ? "success" : "danger")));
  Node sheetBody = div().cls("panel__body");
  sheetBody.add(statementSection("Ativo", sheet.assets, "Total do ativo", sheet.totalAssets));
  sheetBody.add(statementSection("Passivo", sheet.liabilities, "Total do passivo", sheet.totalLiabilities));
  // The provisional result is passed only when its magnitude is at least half a cent, matching the
  // threshold money uses for zero.
  sheetBody.add(statementSection("Capital próprio", sheet.equity, "Total do capital próprio", sheet.totalEquity,
                                 std::abs(sheet.result) >= 0.005 ? std::optional<double>(sheet.result) : std::nullopt));
  // The grand total adds liabilities and equity so it can be compared with the total assets shown
  // above.
  sheetBody.add(p()(strong("Passivo e capital próprio: " + money(sheet.totalLiabilities + sheet.totalEquity)))
                    .cls("acc-statement__grand"));
  balance.add(std::move(sheetBody));
  out.add(std::move(balance));

  Node result = section().cls("panel").attr("data-income-statement", "")(
      div().cls("panel__header")(h2("Demonstração de resultados de " + std::to_string(v.year))));
  Node resultBody = div().cls("panel__body");
  resultBody.add(statementSection("Proveitos e ganhos", income.revenue, "Total de proveitos", income.totalRevenue));
  resultBody.add(statementSection("Custos e perdas", income.costs, "Total de custos", income.totalCosts));
  Node net = p()(strong("Resultado líquido: " + money(income.result))).cls("acc-statement__grand");
  if (income.result < 0) net.cls("text-danger");
  resultBody.add(std::move(net));
  resultBody.add(p("Demonstração simplificada por natureza. Antes do encerramento, o resultado aparece como provisório "
                   "no balanço.")
                     .cls("muted"));
  result.add(std::move(resultBody));
  out.add(std::move(result));
  out.add(incomeByMonth(service(ctx).monthlyTotals(ctx.core, v.year), v.year));
  return out;
}

// ---- VAT ----

Node vatTab(shell::RequestContext& ctx, const View& v) {
  Node out = div().id("aba-iva");
  std::vector<VatMonth> months;
  // A VAT failure is shown as an alert in place of the whole tab, with no table or export links.
  try {
    months = service(ctx).vat(ctx.core, v.year);
  } catch (const core::AppError& e) {
    out.add(notice(e.message()));
    return out;
  }
  out.add(div().cls("customers__toolbar")(
      p("IVA liquidado nas vendas menos IVA dedutível nas compras e IVA cativo pelos clientes, por mês.").cls("muted"),
      exportLinks("relatorio=iva&ano=" + std::to_string(v.year), false)));
  out.add(vatChart(months, v.year));
  Node body = tbody();
  double liq = 0, ded = 0, wit = 0, bal = 0;
  for (const auto& m : months) {
    liq += m.liquidated;
    ded += m.deductible;
    wit += m.withheld;
    bal += m.balance;
    std::string name = monthName(m.month);
    // Turns the first letter into a capital by ASCII arithmetic, e.g. "janeiro" becomes "Janeiro";
    // this relies on monthName returning a name that starts with a lowercase ASCII letter.
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    // A month counts as idle when all three VAT amounts are below half a cent; it gets a dash
    // instead of a status, a muted row and no expandable breakdown.
    const bool idle = std::abs(m.liquidated) < 0.005 && std::abs(m.deductible) < 0.005 && std::abs(m.withheld) < 0.005;
    Node month = td();
    if (idle) {
      month.add(span(name));
    } else {
      Node rates = ul().cls("acc-rates");
      for (const auto& r : m.rates) {
        // Each rate line shows the tax at that rate and the taxable base, with the rate printed
        // through jsNumberText.
        rates.add(li()(text("Taxa de " + core::jsNumberText(r.rate) + " %: " + money(r.tax)),
                       span(" Base tributável " + money(r.base)).cls("muted")));
      }
      month.add(el("details")(el("summary").text(name), std::move(rates)));
    }
    // The status uses a half-cent dead band: a balance above 0.005 is payable, below -0.005
    // recoverable, and anything between is "Nulo".
    Node status = idle                  ? span("—").cls("muted")
                  : m.balance > 0.005   ? badge("A pagar", "warning")
                  : m.balance < -0.005  ? badge("A recuperar", "info")
                                        : badge("Nulo", "neutral");
    // The balance column shows the magnitude only; its direction is carried by the status badge.
    Node row = tr().attr("data-vat-month", m.month)(std::move(month), td(money(m.liquidated)).cls("num"),
                                                      td(money(m.deductible)).cls("num"), td(money(m.withheld)).cls("num"),
                                                      td(money(std::abs(m.balance))).cls("num"), td()(std::move(status)));
    if (idle) row.cls("muted");
    body.add(std::move(row));
  }
  // The yearly balance is rounded before its badge is chosen; that badge has no dead band, so a
  // yearly balance of zero or less reads "A recuperar".
  bal = documents::roundMoney(bal);
  out.add(table().cls("data").id("iva-tabela")(
      caption("Apuramento de IVA de " + std::to_string(v.year)).cls("sr-only"),
      thead()(tr()(th("Mês"), th("IVA liquidado").cls("num"), th("IVA dedutível").cls("num"),
                   th("IVA cativo").cls("num"), th("Apuramento").cls("num"), th("Situação"))),
      std::move(body),
      tfoot()(tr().attr("data-vat-total", "")(th("Total de " + std::to_string(v.year)), td(money(liq)).cls("num"),
                                               td(money(ded)).cls("num"), td(money(wit)).cls("num"),
                                               td(money(std::abs(bal))).cls("num"),
                                               td()(bal > 0 ? badge("A pagar", "warning") : badge("A recuperar", "info"))))));
  return out;
}

// ---- Closing ----

Node closingTab(shell::RequestContext& ctx, const View& v) {
  Node out = div().id("aba-encerramento");
  // Entries whose debits and credits differ; any such entry blocks closing, both for the button
  // and for the confirmation dialog.
  const long long unbalanced = service(ctx).unbalancedEntries(ctx.core, v.year);
  int agtErrors = 0, drafts = 0;
  try {
    documents::DocumentFilter filter;
    filter.from = std::to_string(v.year) + "-01-01";
    filter.to = std::to_string(v.year) + "-12-31";
    // All documents dated within the year are listed. AGT errors are counted only for documents
    // that are not void, and every draft counts. If listing fails, both counts stay 0 and the
    // checks read as compliant.
    for (const auto& d : ctx.core.services().get<documents::DocumentService>().list(ctx.core, filter)) {
      if (d.agtStatus == documents::AgtStatus::error && d.status != documents::DocumentStatus::void_) ++agtErrors;
      if (d.status == documents::DocumentStatus::draft) ++drafts;
    }
  } catch (const core::AppError&) {
  }
  auto check = [](const std::string& labelText, long long count, bool blocking, const std::string& key) {
    // A zero count is "Conforme"; a non-zero count is "Bloqueia" for a blocking check and "Aviso"
    // otherwise.
    Node b = count == 0 ? badge("Conforme", "success") : blocking ? badge("Bloqueia", "danger") : badge("Aviso", "warning");
    return li().cls("acc-check").attr("data-check", key)(span(labelText), strong(std::to_string(count)), std::move(b));
  };
  out.add(section().cls("panel")(
      div().cls("panel__header")(h2("Verificações antes do encerramento"),
                                 badge(v.closed ? "Encerrado" : "Aberto", v.closed ? "neutral" : "success")),
      div().cls("panel__body")(
          ul().cls("acc-checks")(check("Lançamentos desequilibrados", unbalanced, true, "unbalanced"),
                                 check("Documentos com erro de comunicação à AGT", agtErrors, false, "agt"),
                                 check("Rascunhos por emitir no exercício", drafts, false, "drafts")),
          p()(a("/documentos").text("Reveja os documentos com erro em Emissão de Documentos antes de encerrar."))
              .cls("muted"))));

  double revenue = 0, costs = 0, result = 0;
  const auto withClosing = service(ctx).totals(ctx.core, v.year, true);
  const auto withoutClosing = service(ctx).totals(ctx.core, v.year, false);
  // For a closed year the figures come from the closing entry itself: for each account, what the
  // totals with closing add over the totals without. Revenue accounts (code starting with 7) are
  // debited and cost accounts (6) credited to move them out, e.g. an account starting with 7 with
  // debit 0 without closing and 1000 with it contributes 1000 to revenue.
  if (v.closed) {
    // The closing entry's lines are what the closing sums add to the others.
    auto sumOf = [](const std::vector<AccountTotal>& totals, const std::string& account) {
      for (const auto& t : totals)
        if (t.account == account) return std::pair{t.debit, t.credit};
      return std::pair{0.0, 0.0};
    };
    for (const auto& t : withClosing) {
      const auto [debit, credit] = sumOf(withoutClosing, t.account);
      if (t.account.starts_with("7")) revenue += t.debit - debit;
      if (t.account.starts_with("6")) costs += t.credit - credit;
    }
    revenue = documents::roundMoney(revenue);
    costs = documents::roundMoney(costs);
    const auto sheet = financialStatements(withClosing, v.chart);
    // The result of a closed year is read from the equity row for account 88; it stays 0 if that
    // row is absent.
    for (const auto& r : sheet.equity)
      if (r.account == "88") result = r.value;
  } else {
    const auto income = financialStatements(withoutClosing, v.chart);
    revenue = income.totalRevenue;
    costs = income.totalCosts;
    result = income.result;
  }
  Node results = div().cls("panel__body")(
      div().cls("figures figures--three")(figure("Proveitos", money(revenue), "revenue"),
                                          figure("Custos", money(costs), "costs"),
                                          figure("Resultado líquido", money(result), "result", result < 0 ? "danger" : "")),
      p("Ao encerrar, os proveitos e custos são transferidos para a conta 88, Resultado líquido do exercício, e deixa de "
        "ser possível lançar neste ano."));
  const std::string yearText = std::to_string(v.year);
  // One of four controls: a note for users who may not post, a reopen link for a closed year, a
  // disabled close button while unbalanced entries exist, otherwise the close link. Both links
  // lead to "confirmar=1".
  if (!v.poster) {
    results.add(p("O seu perfil não permite encerrar o exercício.").cls("muted"));
  } else if (v.closed) {
    results.add(a(address(v, "encerramento", "confirmar=1")).cls("btn").attr("data-reopen", "").text("Reabrir exercício"));
  } else if (unbalanced > 0) {
    results.add(button("Encerrar exercício de " + yearText).cls("btn btn--primary").attr("type", "button").flag("disabled"));
  } else {
    results.add(a(address(v, "encerramento", "confirmar=1")).cls("btn btn--primary").attr("data-close-year", "")
                    .text("Encerrar exercício de " + yearText));
  }
  out.add(section().cls("panel").attr("data-closing-results", "")(
      div().cls("panel__header")(h2("Apuramento de resultados")), std::move(results)));
  // The dialog repeats the button's rules, so "confirmar=1" typed by hand shows nothing without
  // permission, or on an open year that still has unbalanced entries. The same dialog closes an
  // open year or reopens a closed one, with the action and text chosen accordingly.
  if (v.poster && ctx.req.queryParam("confirmar") == "1" && (v.closed || unbalanced == 0)) {
    const bool closing = !v.closed;
    out.add(accDialog(
        "confirmar", closing ? "Encerrar o exercício de " + yearText : "Reabrir o exercício de " + yearText,
        form().attr("method", "post").attr("action", closing ? "/contabilidade/encerrar" : "/contabilidade/reabrir")
            .attr("hx-post", closing ? "/contabilidade/encerrar" : "/contabilidade/reabrir")(
                div().cls("dialog__body")(p(closing ? "É criado o lançamento de apuramento do resultado em 31/12 e o "
                                                      "exercício fica bloqueado para novos lançamentos manuais."
                                                    : "O lançamento de apuramento é removido e o exercício volta a "
                                                      "aceitar lançamentos.")),
                input("hidden", "_csrf").attr("value", ctx.csrfToken), input("hidden", "ano").attr("value", yearText),
                div().cls("dialog__footer")(
                    button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""),
                    button(closing ? "Encerrar exercício" : "Reabrir exercício")
                        .cls(closing ? "btn btn--primary" : "btn btn--danger").attr("type", "submit")
                        .attr("data-confirm-closing", "").attr("data-autofocus", ""))),
        true));
  }
  return out;
}

}  // namespace

web::Response accountingPage(shell::RequestContext& ctx) {
  // With the module disabled, only a guard panel is rendered and no accounting data is read.
  if (!shell::moduleEnabled(ctx, core::module::accounting)) {
    Node off = div().cls("page")(div().cls("guard-panel").attr("data-accounting-off", "")(
        shell::icon("book-open"), h1("Módulo de Contabilidade desativado"),
        p("Ative-o em Configurações, Módulos.").cls("muted")));
    return shell::layoutPage(ctx, {.title = kTitle}, std::move(off));
  }
  View v;
  v.currentYear = documents::yearOfDate(core::angolaDate(ctx.core.now()));
  // Only the current year and the one before can be viewed: "ano" must equal the previous year's
  // number exactly, and any other value, including absent or garbage, selects the current year.
  v.year = ctx.req.queryParam("ano") == std::to_string(v.currentYear - 1) ? v.currentYear - 1 : v.currentYear;
  v.tab = ctx.req.queryParam("aba");
  if (std::none_of(std::begin(kTabs), std::end(kTabs), [&](const Tab& t) { return v.tab == t.key; })) v.tab = "resumo";
  v.poster = shell::can(ctx, core::perm::accountingPost);
  // The chart, the entry count and the closed years are loaded up front because every tab depends
  // on them; a failure here replaces the whole page with an alert and a retry link to the same
  // address.
  try {
    v.chart = service(ctx).plan(ctx.core);
    v.entryCount = service(ctx).entryCount(ctx.core, v.year);
    const auto closed = service(ctx).closedYears(ctx.core);
    v.closed = std::find(closed.begin(), closed.end(), v.year) != closed.end();
  } catch (const core::AppError& e) {
    Node failed = div().cls("page")(div().cls("panel").attr("role", "alert")(
        shell::icon("circle-alert"), p(e.message()),
        a(ctx.req.target()).cls("btn")(shell::icon("refresh-cw"), text("Tentar de novo"))));
    return shell::layoutPage(ctx, {.title = kTitle}, std::move(failed));
  }

  Node page = div().cls("page accounting")(shell::fiscalNav(ctx));
  Node years = nav().cls("acc-years").attr("aria-label", "Exercício");
  // Each year link is built from a copy of the view with only the year changed, so switching years
  // keeps the current tab.
  for (int y : {v.currentYear, v.currentYear - 1}) {
    View other = v;
    other.year = y;
    Node link = a(address(other, v.tab)).cls("btn btn--sm").text("Exercício " + std::to_string(y));
    if (y == v.year) link.cls("btn--primary").attr("aria-current", "true");
    years.add(std::move(link));
  }
  page.add(header().cls("customers__header")(
      div()(h1("Contabilidade"), p("PGC-AO, IVA, balancetes e SAF-T.").cls("muted")), std::move(years)));

  Node tabs = nav().cls("tabs acc-tabs").attr("aria-label", "Secções da contabilidade");
  for (const auto& t : kTabs) {
    std::string labelText = t.label;
    // Only the journal tab shows a count, taken from entryCount for the selected year.
    if (std::string(t.key) == "lancamentos") labelText += " (" + std::to_string(v.entryCount) + ")";
    const bool on = v.tab == t.key;
    tabs.add(a(address(v, t.key)).cls("tab").attr("data-tab", t.key).attrIf(on, "aria-current", "page").text(labelText));
  }
  page.add(std::move(tabs));

  // Exactly one tab body is rendered per request; since v.tab was already checked against kTabs,
  // the final else only ever serves "resumo".
  if (v.tab == "lancamentos") page.add(journalTab(ctx, v));
  else if (v.tab == "plano") page.add(chartTab(ctx, v));
  else if (v.tab == "razao") page.add(ledgerTab(ctx, v));
  else if (v.tab == "balancete") page.add(trialTab(ctx, v));
  else if (v.tab == "demonstracoes") page.add(statementsTab(ctx, v));
  else if (v.tab == "iva") page.add(vatTab(ctx, v));
  else if (v.tab == "encerramento") page.add(closingTab(ctx, v));
  else page.add(summaryTab(ctx, v));

  // Maps the "aviso" value that other actions put in the address to its confirmation text.
  static const std::map<std::string, std::string> flashes{{"registado", "Lançamento registado."},
                                                          {"eliminado", "Lançamento eliminado."},
                                                          {"conta", "Conta criada."},
                                                          {"encerrado", "Exercício encerrado."},
                                                          {"reaberto", "Exercício reaberto."}};
  // An unknown or absent "aviso" adds nothing. A known one is placed in a hidden element's
  // data-customer-flash attribute rather than in visible text.
  if (const auto it = flashes.find(ctx.req.queryParam("aviso")); it != flashes.end()) {
    page.add(div().attr("hidden", "").attr("data-customer-flash", it->second));
  }
  return shell::layoutPage(ctx, {.title = kTitle}, std::move(page));
}

}  // namespace nimbora::accounting::ui
