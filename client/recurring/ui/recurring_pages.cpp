// The hub's "Recorrentes" tab, the recurrence dialog and their actions.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/format.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/customers/customers.hpp"
#include "client/documents/rules.hpp"
#include "client/documents/services.hpp"
#include "client/recurring/recurring.hpp"
#include "client/recurring/ui/pages.hpp"
#include "client/shell/forms.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::recurring::ui {

using namespace web::html;

namespace {

// The recurring service is looked up in the context's service registry on each call.
RecurringService& service(shell::RequestContext& ctx) { return ctx.core.services().get<RecurringService>(); }

// The tone becomes a `tone-<tone>` class next to `badge`.
Node badge(const std::string& label, std::string_view tone) { return span(label).cls("badge tone-" + std::string(tone)); }

// Turns the `?aviso=` code into a message. An unknown code gives empty text, which `regionAnswer`
// treats as no toast.
std::string flashText(const std::string& code) {
  if (code == "criada") return "Recorrência criada. A fatura vai ser emitida sozinha.";
  if (code == "atualizada") return "Recorrência atualizada.";
  return {};
}

// ---- The tab ----

Node intro() {
  return p()(text("Avenças, rendas e mensalidades: o Nimbora+ emite a fatura sozinho na data marcada (todos os dias às "
                  "07:30) e, se quiser, envia-a ao cliente por email. Para criar, abra uma fatura emitida e escolha "),
             strong("Mais ações → Tornar recorrente"), text("."))
      .cls("muted recurring-intro");
}

// A stopped recurrence shows "Parada" even when it also has an error. The error badge appears only
// while it is active.
Node stateBadge(const Recurrence& r) {
  if (!r.settings.active) return badge("Parada", "neutral");
  if (r.lastError) return badge("Com erro", "danger");
  return badge("Ativa", "success");
}

Node nameCell(const Recurrence& r) {
  const auto& s = r.settings;
  // Builds one detail line such as "FT · emite · email para x · 3 emitidas". The address appears
  // only when sending is on and an address is set.
  std::string line = std::string(documents::codeOf(r.docType)) + " · " + (s.autoIssue ? "emite" : "deixa rascunho");
  if (s.sendEmail && s.emailTo) line += " · email para " + *s.emailTo;
  line += " · " + std::to_string(r.generated) + (r.generated == 1 ? " emitida" : " emitidas");
  Node detail = div().cls("small muted")(text(line));
  // The "última" link appears only once a document has been recorded for the recurrence.
  if (r.lastDocumentId) detail(text(" · "), a("/documentos/" + *r.lastDocumentId)(text("última")));
  Node cell = td()(strong(s.name), std::move(detail));
  if (r.lastError) cell.add(div().cls("small error")(text("Falhou: " + *r.lastError)));
  return cell;
}

Node confirmDelete(const Recurrence& r) {
  // This id must equal the `data-recurring-open` value of the row's Apagar button, which opens
  // this dialog.
  const std::string id = "apagar-" + r.id;
  // Confirming posts the delete and replaces the whole `#documentos-recorrentes` section with the
  // new list that the answer carries.
  return el("dialog").id(id).cls("doc-dialog").attr("aria-labelledby", id + "-titulo")(
      div().cls("dialog__header")(h2("Apagar recorrência?").id(id + "-titulo")),
      div().cls("dialog__body")(p("«" + r.settings.name + "» deixa de ser emitida. As faturas já emitidas não mudam.")),
      div().cls("dialog__footer")(
          button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""),
          button("Apagar").cls("btn btn--danger").attr("type", "button")
              .attr("hx-post", "/recorrentes/" + r.id + "/apagar").attr("hx-target", "#documentos-recorrentes")
              .attr("hx-swap", "outerHTML").attr("hx-disabled-elt", "this")));
}

Node actionsCell(const Recurrence& r) {
  const std::string base = "/recorrentes/" + r.id;
  Node cell = td().cls("recurring-actions");
  // Sends the next date shown in the row as `periodo`. `recurringRun` accepts it only when it is
  // an ISO date.
  cell.add(button("Emitir agora").cls("btn btn--sm").attr("type", "button").attr("hx-post", base + "/emitir")
               .attr("hx-vals", nlohmann::json{{"periodo", r.settings.nextDate}}.dump()).attr("hx-disabled-elt", "this")
               .attr("hx-swap", "none"));
  // The dialog is loaded into `#recorrente-lugar`, which `region` adds after the table.
  cell.add(button("Editar").cls("btn btn--sm btn--ghost").attr("type", "button").attr("hx-get", base + "/editar")
               .attr("hx-target", "#recorrente-lugar").attr("hx-swap", "innerHTML"));
  // The label follows the current state, and the answer replaces the whole section so the badge
  // and the button change together.
  cell.add(button(r.settings.active ? "Parar" : "Retomar").cls("btn btn--sm btn--ghost").attr("type", "button")
               .attr("hx-post", base + "/ativa").attr("hx-target", "#documentos-recorrentes").attr("hx-swap", "outerHTML")
               .attr("hx-disabled-elt", "this"));
  cell.add(button("Apagar").cls("btn btn--sm btn--ghost").attr("type", "button")
               .attr("data-recurring-open", "apagar-" + r.id));
  cell.add(confirmDelete(r));
  return cell;
}

// `documentos-recorrentes` is the target of the toggle and delete swaps, so this id must stay on
// the section.
Node region(shell::RequestContext& ctx) {
  Node out = section().cls("panel recurring").id("documentos-recorrentes");
  Node body = div().cls("panel__body")(intro());
  std::vector<Recurrence> rows;
  // Only `AppError` is caught. It turns into a notice, using a fixed text when its message is
  // empty. This path adds no `#recorrente-lugar` because no row, and so no Editar button, is
  // shown.
  try {
    rows = service(ctx).list(ctx.core);
  } catch (const core::AppError& e) {
    body.add(shell::notice("danger", text(e.message().empty() ? "Não foi possível carregar." : e.message())));
    return out(std::move(body));
  }
  if (rows.empty()) {
    body.add(div().cls("empty-state empty-state--inline")(
        shell::icon("refresh-cw"), h2("Ainda não há faturas recorrentes"),
        p("Tem clientes que pagam todos os meses? Abra a última fatura deles e escolha «Tornar recorrente». Nunca mais "
          "se esquece de faturar.")));
    return out(std::move(body), div().id("recorrente-lugar"));
  }
  // The actions column depends on the document void permission. The header cell is added under the
  // same test so that the header and the rows keep the same number of cells.
  const bool manage = shell::can(ctx, core::perm::documentsVoid);
  Node head = tr()(th("Nome"), th("Cliente"), th("Frequência"), th("Próxima"), th("Valor").cls("num"), th("Estado"));
  if (manage) head.add(th()(span("Ações").cls("sr-only")));
  Node list = tbody();
  for (const auto& r : rows) {
    const auto& s = r.settings;
    Node freq = td()(text(frequencyLabel(s.everyMonths)));
    if (s.endDate) freq.add(div().cls("small muted")(text("até " + documents::dayMonthYear(*s.endDate))));
    Node row = tr().attr("data-recurrence", r.id)(
        nameCell(r), td(r.customerName), std::move(freq),
        td(s.active ? documents::dayMonthYear(s.nextDate) : "—").cls("tabular"),
        td(core::formatMoney(runTotal(r), r.currency)).cls("num tabular"), td()(stateBadge(r)));
    if (manage) row.add(actionsCell(r));
    list.add(std::move(row));
  }
  body.add(div().cls("table-wrap")(div().cls("table-scroll")(
      table().cls("data").attr("aria-label", "Faturas recorrentes")(caption("Faturas recorrentes").cls("sr-only"),
                                                                     thead()(std::move(head)), std::move(list)))));
  return out(std::move(body), div().id("recorrente-lugar"));
}

// An empty toast adds no HX-Trigger event, so the section alone is returned.
web::Response regionAnswer(shell::RequestContext& ctx, const std::string& toast = {}) {
  auto r = web::Response::html(region(ctx).str());
  if (!toast.empty()) r.hxTrigger("toast", shell::toastDetail(toast, "success"));
  return r;
}

// ---- The dialog ----

struct DialogView {
  // Chooses between the create and edit forms: the origin field, the summary, the date minimum,
  // the Ativa box and the labels all depend on it.
  bool creating = true;
  std::string action;        // where the form posts
  std::string sourceId;      // create: the document
  std::string summary;       // create: what is copied
  // Put on the form as `data-customer-email`.
  std::string customerEmail;
  // Used as the date field's minimum, and only when creating.
  std::string today;
  RecurrenceSettings s;
};

Node check(std::string_view name, const std::string& labelText, bool on) {
  // The id is "rec-" plus the name. An unchecked box sends nothing, so `readSettings` tests with
  // `hasForm` rather than reading a value.
  return label().cls("check")(input("checkbox", name).attr("value", "1").flag("checked", on).attr("id", "rec-" + std::string(name)),
                              text(labelText));
}

Node dialog(const DialogView& v) {
  const auto& s = v.s;
  Node freq = select().attr("name", "frequencia").id("rec-frequencia");
  for (int f : kFrequencies) {
    freq.add(option(frequencyLabel(f)).attr("value", std::to_string(f)).flag("selected", f == s.everyMonths));
  }
  Node next = input("date", "proxima").id("rec-proxima").attr("value", s.nextDate).flag("required");
  if (v.creating) next.attr("min", v.today);
  Node end = input("date", "fim").id("rec-fim").attr("value", s.endDate.value_or(""));
  Node body = div().cls("dialog__body");
  if (v.creating) {
    body.add(input("hidden", "origem").attr("value", v.sourceId));
    body.add(p(v.summary).cls("small muted"));
  }
  body.add(shell::field("nome", "Nome",
                        input("text", "nome").id("rec-nome").attr("value", s.name).attr("maxlength", "120").flag("required"),
                        {.hint = "Para reconhecer na lista. Ex.: «Avença de contabilidade», «Renda loja 3».", .required = true,
                         .idPrefix = "rec-"}));
  body.add(shell::field("frequencia", "Frequência", std::move(freq), {.idPrefix = "rec-"}));
  body.add(div().cls("form-row")(
      shell::field("proxima", v.creating ? "Primeira emissão" : "Próxima emissão", std::move(next),
                   {.required = true, .idPrefix = "rec-"}),
      shell::field("fim", "Termina em", std::move(end), {.hint = "Vazio: sem fim.", .idPrefix = "rec-"})));
  body.add(shell::field("prazo", "Prazo de pagamento (dias)",
                        input("number", "prazo").id("rec-prazo").attr("value", std::to_string(s.dueDays))
                            .attr("min", "0").attr("max", "365").attr("step", "1"),
                        {.idPrefix = "rec-"}));
  body.add(check("emitir", "Emitir automaticamente (se desligar, fica um rascunho para rever e emitir)", s.autoIssue));
  body.add(check("enviar", "Enviar ao cliente por email, com o link do documento", s.sendEmail));
  // The email field starts hidden unless sending and automatic issue are both on, the same pair
  // that `storedSettings` requires to keep the address.
  body.add(div().attr("data-recurring-email", "").flag("hidden", !(s.sendEmail && s.autoIssue))(
      shell::field("email_para", "Email do cliente",
                   input("email", "email_para").id("rec-email_para").attr("value", s.emailTo.value_or("")),
                   {.required = true, .idPrefix = "rec-"})));
  // The Ativa box exists only when editing. `readSettings` treats creating as active.
  if (!v.creating) body.add(check("ativa", "Ativa", s.active));
  Node footer = div().cls("dialog__footer")(
      button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""),
      button(v.creating ? "Criar recorrência" : "Guardar").cls("btn btn--primary").attr("type", "submit")
          .attr("data-recurring-submit", "").attr("hx-disabled-elt", "this"));
  Node f = form().attr("hx-post", v.action).attr("hx-swap", "none").attr("data-recurring-form", "")
               .attr("data-customer-email", v.customerEmail)(std::move(body), std::move(footer));
  const std::string title = v.creating ? "Tornar recorrente" : "Editar recorrência";
  return el("dialog").id("dialogo-recorrente").cls("doc-dialog").attr("data-recurring-dialog", "")
      .attr("aria-labelledby", "dialogo-recorrente-titulo")(
          div().cls("dialog__header")(h2(title).id("dialogo-recorrente-titulo"),
                                      button("×").cls("btn btn--ghost btn--sm").attr("type", "button")
                                          .attr("aria-label", "Fechar").attr("data-dialog-close", "")),
          std::move(f));
}

// Text that does not parse gives the fallback. The clamp keeps the cast within the range of int:
// "5e9" becomes 1000000.
int intValue(const std::string& text, int fallback) {
  const auto n = core::parseNumber(text);
  if (!n) return fallback;
  return static_cast<int>(std::clamp(*n, -1e6, 1e6));
}

RecurrenceSettings readSettings(const web::Request& req, bool creating) {
  RecurrenceSettings s;
  s.name = req.formValue("nome");
  // A frequency that does not parse becomes 0.
  s.everyMonths = intValue(req.formValue("frequencia"), 0);
  s.nextDate = core::jsTrim(req.formValue("proxima"));
  const std::string end = core::jsTrim(req.formValue("fim"));
  if (!end.empty()) s.endDate = end;
  s.dueDays = std::clamp(intValue(req.formValue("prazo"), 0), 0, 365);
  s.autoIssue = req.hasForm("emitir");
  // Sending counts only with automatic issue. The address is read raw here and trimmed later by
  // `storedSettings`.
  s.sendEmail = s.autoIssue && req.hasForm("enviar");
  if (s.sendEmail) s.emailTo = req.formValue("email_para");
  s.active = creating || req.hasForm("ativa");
  return s;
}

web::Response dialogAnswer(const DialogView& v) { return web::Response::html(dialog(v).str()); }

}  // namespace

web::Response recurringList(shell::RequestContext& ctx) {
  return regionAnswer(ctx, flashText(ctx.req.queryParam("aviso")));
}

web::Response recurringNewDialog(shell::RequestContext& ctx) {
  // The source document comes from `?origem=`. The customer service is optional: when it is
  // absent, or the customer lookup throws, the email stays empty.
  const auto doc = ctx.core.services().get<documents::DocumentService>().get(ctx.core, ctx.req.queryParam("origem"));
  DialogView v;
  v.creating = true;
  v.action = "/recorrentes";
  v.sourceId = doc.id;
  v.today = core::angolaDate(ctx.core.now());
  std::string email;
  if (auto* customers = ctx.core.services().find<customers::CustomerService>()) {
    try {
      email = core::jsTrim(customers->get(ctx.core, doc.customerId).email);
    } catch (const core::AppError&) {
      // A customer since removed: no address to offer.
    }
  }
  v.customerEmail = email;
  // The name: the customer's, " — mensal", at most 120 characters.
  std::string name = doc.customerName + " — mensal";
  if (core::utf8Length(name) > 120) {
    std::size_t count = 0, i = 0;
    for (; i < name.size(); ++i)
      if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 && count++ == 120) break;
    name.resize(i);
  }
  v.s.name = name;
  // The first issue date comes from the source's issue date, a month on and never before today.
  v.s.nextDate = firstIssueDate(doc.issueDate, v.today);
  // The payment period copies the source's span from issue to due date, clamped to 0 to 365.
  // Example: issue 2024-01-10 with due 2024-02-09 gives 30. Without two ISO dates it is 0.
  long long days = documents::isIsoDate(doc.dueDate) && documents::isIsoDate(doc.issueDate)
                       ? daysBetween(doc.issueDate, doc.dueDate) : 0;
  v.s.dueDays = static_cast<int>(std::clamp(days, 0LL, 365LL));
  // Sending starts switched on exactly when the customer has an address.
  v.s.sendEmail = !email.empty();
  if (!email.empty()) v.s.emailTo = email;
  const std::size_t n = doc.lines.size();
  v.summary = "Copia de " + doc.fullNumber + ": cliente " + doc.customerName + ", " + std::to_string(n) +
              (n == 1 ? " linha" : " linhas") + ", " + core::formatMoney(doc.total, doc.currency) +
              ". Cada fatura nova é emitida com a data do dia, numerada e assinada como as outras. Para mudar as "
              "linhas ou o preço, crie a recorrência a partir de outra fatura.";
  return dialogAnswer(v);
}

web::Response recurringEditDialog(shell::RequestContext& ctx) {
  const auto r = service(ctx).get(ctx.core, ctx.req.param("id"));
  DialogView v;
  v.creating = false;
  v.action = "/recorrentes/" + r.id;
  v.today = core::angolaDate(ctx.core.now());
  // The edit form starts from the stored settings, so the fields show what is saved.
  v.s = r.settings;
  return dialogAnswer(v);
}

web::Response recurringCreate(shell::RequestContext& ctx) {
  // After creating, the redirect's `aviso=criada` is turned into a toast by `recurringList`
  // through `flashText`.
  service(ctx).create(ctx.core, ctx.req.formValue("origem"), readSettings(ctx.req, true));
  return shell::redirect(ctx, "/documentos?aba=recorrentes&aviso=criada");
}

web::Response recurringUpdate(shell::RequestContext& ctx) {
  service(ctx).update(ctx.core, ctx.req.param("id"), readSettings(ctx.req, false));
  return shell::redirect(ctx, "/documentos?aba=recorrentes&aviso=atualizada");
}

web::Response recurringRun(shell::RequestContext& ctx) {
  std::optional<std::string> period;
  // The period is passed only when it is an ISO date, and nullopt otherwise.
  if (const auto p = core::jsTrim(ctx.req.formValue("periodo")); documents::isIsoDate(p)) period = p;
  const std::string id = service(ctx).runNow(ctx.core, ctx.req.param("id"), period);
  // The answer goes on to the document that was issued.
  return shell::redirect(ctx, "/documentos/" + id + "?aviso=emitida");
}

web::Response recurringToggle(shell::RequestContext& ctx) {
  auto r = service(ctx).get(ctx.core, ctx.req.param("id"));
  // Only `active` changes. The rest of the stored settings go back unchanged through the same
  // update path as the edit form.
  auto s = r.settings;
  s.active = !s.active;
  service(ctx).update(ctx.core, r.id, s);
  return regionAnswer(ctx);
}

web::Response recurringDelete(shell::RequestContext& ctx) {
  service(ctx).remove(ctx.core, ctx.req.param("id"));
  // The answer is the re-rendered section with a success toast.
  return regionAnswer(ctx, "Recorrência apagada. As faturas já emitidas ficam.");
}

}  // namespace nimbora::recurring::ui
