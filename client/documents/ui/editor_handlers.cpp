// The document editor's routes: the page (new or a draft), the round trip for totals and
// preview, the customer and item lists of its pickers, the last exchange rate, saving a draft
// and issuing.
#include <chrono>
#include <cstdio>
#include <random>

#include <nlohmann/json.hpp>

#include "client/core/app_error.hpp"
#include "client/core/permissions.hpp"
#include "client/documents/rules.hpp"
#include "client/documents/services.hpp"
#include "client/documents/ui/editor_form.hpp"
#include "client/documents/ui/editor_page.hpp"
#include "client/documents/ui/pages.hpp"
#include "client/orders/orders.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::documents::ui {

namespace {

using namespace web::html;
using documents::DocumentInput;
using documents::DocumentType;
using nlohmann::json;

// Each call looks up the document service in the request's core.
documents::DocumentService& docs(shell::RequestContext& ctx) { return ctx.core.services().get<documents::DocumentService>(); }

web::Response noPermission(shell::RequestContext& ctx) {
  Node c = div().cls("page")(div().cls("guard-panel")(shell::icon("lock"), h1("Sem permissão"),
                                                      p("O seu perfil não permite emitir documentos.").cls("muted")));
  // Drawn inside the normal layout, with status 403.
  return shell::layoutPage(ctx, {.title = "Sem permissão · Nimbora+"}, std::move(c), 403);
}

std::string newUuid() {
  // Random UUID (version 4): a line the server creates, the key of an editor page.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  // The generator is seeded once per thread from random_device and then reused by that thread's
  // calls.
  const auto a = rng(), b = rng();
  // 36 characters plus the terminating NUL.
  char buf[37];
  // Groups 8-4-4-4-12. The third group starts with the version digit 4 and takes 12 bits of a. The
  // fourth group sets its top bits to 10 with 0x8000 and takes 14 bits of b. The last group takes
  // b's low 48 bits.
  std::snprintf(buf, sizeof buf, "%08x-%04x-4%03x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xffff), static_cast<unsigned>(a & 0xfff),
                static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3fff)),
                static_cast<unsigned long long>(b & 0xffffffffffffULL));
  return buf;
}

std::string companyCurrency(const EditorEnv& env) {
  const std::string& c = env.tenant.currency;
  // Only USD and EUR are kept; any other company currency opens the editor in AOA.
  return c == "USD" || c == "EUR" ? c : "AOA";
}

DocumentInput newForm(EditorEnv& env, DocumentType type, const std::string& customerId) {
  DocumentInput f;
  f.type = type;
  // The series pickSeries chooses for the type and today's year, or none when it finds nothing.
  const auto* s = documents::pickSeries(env.series, type, documents::yearOfDate(env.today));
  f.series = s ? s->code : std::string();
  f.issueDate = env.today;
  // The due date is 30 days after today, and the exchange rate starts at 1 whatever the currency.
  f.dueDate = addDays(env.today, 30);
  f.currency = companyCurrency(env);
  f.exchangeRate = 1;
  f.customerId = customerId;
  // One blank line with a fresh id, so the grid never opens empty.
  f.lines.push_back(newLine(env, newUuid()));
  return f;
}

web::Response editorPage(shell::RequestContext& ctx, EditorEnv& env, DocumentInput form, EditorOpening opening) {
  // Lines from a correction, a related document or an order may come without ids; each one gets an
  // id so its fields can be named l.{id}.….
  for (auto& l : form.lines)
    if (l.id.empty()) l.id = newUuid();
  if (form.lines.empty()) form.lines.push_back(newLine(env, newUuid()));
  // The customer record fills the name only when the opening did not bring one, as a draft does.
  if (!form.customerId.empty()) {
    opening.customer = formCustomer(ctx, form.customerId);
    if (opening.customer && opening.customerName.empty()) opening.customerName = opening.customer->name;
  }
  opening.relatedNumber = relatedNumberOf(ctx, form.relatedTo);
  // A fresh key each time the page is drawn, posted back in the hidden chave field that
  // readEditorForm reads as issueKey.
  opening.issueKey = newUuid();
  const std::string title = opening.draft ? "Editar rascunho" : "Novo documento";
  return shell::layoutPage(ctx, {.title = title + " · Nimbora+"}, editorContent(env, form, opening));
}

web::Response orderPanel(shell::RequestContext& ctx, const std::string& title, const std::string& text, int status) {
  Node c = div().cls("page")(div().cls("guard-panel")(shell::icon("file-text"), h1(title), p(text).cls("muted"),
                                                      a("/documentos").cls("btn")(web::html::text("Voltar aos documentos"))));
  return shell::layoutPage(ctx, {.title = title + " · Nimbora+"}, std::move(c), status);
}

// An invoice of a customer order: an FT for its customer with its lines.
web::Response editorFromOrder(shell::RequestContext& ctx, EditorEnv& env, const std::string& orderId) {
  orders::Order order;
  try {
    order = ctx.core.services().get<orders::OperationsService>().order(ctx.core, orderId);
  } catch (const core::AppError& e) {
    // Only a missing order becomes a 404 panel titled with the error's message; other errors
    // propagate.
    if (e.code() != core::codes::notFound) throw;
    return orderPanel(ctx, e.message(), "O pedido não existe ou não tem acesso a ele.", 404);
  }
  // An order that is already invoiced gets a 409 panel instead of a second invoice form.
  if (order.status == "invoiced") {
    return orderPanel(ctx, orders::kAlreadyInvoiced, "O pedido " + order.number + " já tem a sua fatura.", 409);
  }
  DocumentInput form = newForm(env, DocumentType::FT, order.customerId);
  // The new FT keeps the series, dates and currency newForm set, but takes its lines from the
  // order's invoice input.
  form.lines = orders::invoiceInput(order, env.today).lines;
  EditorOpening opening;
  // The order id travels in the hidden pedido field, which saveWith reads only when issuing.
  opening.orderId = order.id;
  return editorPage(ctx, env, std::move(form), std::move(opening));
}

}  // namespace

web::Response editorNew(shell::RequestContext& ctx) {
  // Opening the editor needs the permission to create documents; without it the user gets the 403
  // panel.
  if (!shell::can(ctx, core::perm::documentsCreate)) return noPermission(ctx);
  EditorEnv env = editorEnv(ctx);
  // An order in pedido takes precedence over corrige, origem and tipo.
  if (const std::string pedido = ctx.req.queryParam("pedido"); !pedido.empty()) return editorFromOrder(ctx, env, pedido);
  const std::string corrige = ctx.req.queryParam("corrige");
  const std::string origem = ctx.req.queryParam("origem");
  const std::string tipo = ctx.req.queryParam("tipo");
  // An unknown or absent tipo opens an FT.
  const DocumentType type = documents::documentTypeFromCode(tipo).value_or(DocumentType::FT);
  DocumentInput form;
  // corrige wins over origem; tipo is used only for a related document or a new one.
  if (!corrige.empty()) {
    form = docs(ctx).prepareCorrection(ctx.core, corrige);
    // With the series cleared, the series selector starts with nothing chosen.
    form.series.clear();
  } else if (!origem.empty()) {
    form = docs(ctx).prepareRelated(ctx.core, origem, type);
    form.series.clear();
    // A related document also drops the payment method it was prepared with.
    form.paymentMethod.reset();
  } else {
    form = newForm(env, type, ctx.req.queryParam("cliente"));
  }
  // Without an id, the page draws no hidden id field, so the form posts none.
  form.id.reset();
  return editorPage(ctx, env, std::move(form), {});
}

web::Response editorDraft(shell::RequestContext& ctx) {
  if (!shell::can(ctx, core::perm::documentsCreate)) return noPermission(ctx);
  const std::string id = ctx.req.param("id");
  const auto doc = docs(ctx).get(ctx.core, id);
  // Only drafts open in the editor; a document in any other status redirects to its own page.
  if (doc.status != documents::DocumentStatus::draft) return shell::redirect(ctx, "/documentos/" + id);
  EditorEnv env = editorEnv(ctx);
  EditorOpening opening;
  opening.draft = true;
  opening.customerName = doc.customerName;
  // The draft's stored customer name labels the picker even when the customer record is no longer
  // found.
  return editorPage(ctx, env, documentToForm(doc), opening);
}

web::Response editorRefresh(shell::RequestContext& ctx) {
  const auto start = std::chrono::steady_clock::now();
  EditorEnv env = editorEnv(ctx);
  // The posted form is read as for saving, but no checks run: the refresh draws whatever was
  // typed.
  const EditorForm form = readEditorForm(ctx.req.form);
  web::Response r = web::Response::html(editorRefresh(env, form.input, ctx.req.formValue("seriesFor"),
                                                      ctx.req.formValue("suggestionsFor"), ctx.req.formValue("shown"))
                                            .str());
  // The handler's own time, for the page's timing (the editor's round-trip bench reads it).
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  char dur[48];
  // For example, a handler that took 3.274 ms sends "editor;dur=3.27".
  std::snprintf(dur, sizeof dur, "editor;dur=%.2f", took.count());
  r.header("Server-Timing", dur);
  return r;
}

web::Response editorCustomers(shell::RequestContext& ctx) {
  EditorEnv env = editorEnv(ctx);
  return web::Response::html(customerOptions(env, ctx.req.queryParam("q")).str());
}

web::Response editorItems(shell::RequestContext& ctx) {
  EditorEnv env = editorEnv(ctx);
  return web::Response::html(itemOptions(env, ctx.req.queryParam("q")).str());
}

web::Response editorExchangeRate(shell::RequestContext& ctx) {
  const std::string currency = ctx.req.queryParam("moeda");
  json out = {{"rate", nullptr}};
  // Only USD and EUR are looked up; any other currency answers {"rate":null}.
  if (currency == "USD" || currency == "EUR") {
    try {
      // A currency with no last rate also leaves rate null.
      if (auto r = docs(ctx).lastExchangeRate(ctx.core, currency)) out["rate"] = *r;
    } catch (const core::AppError&) {
      // By design any failure is ignored: the default stays and the user confirms the day's rate.
    }
  }
  // Other exception types are not caught here and propagate.
  return web::Response::json(out.dump());
}

namespace {

// A refusal: the message and the fields it concerns, for editor.js; the page keeps its values.
web::Response refused(const std::string& message, const FieldErrors& errors) {
  json fields = json::object();
  // One entry per field; FieldErrors already keeps only the first message of each field.
  for (const auto& [f, m] : errors.items) fields[f] = m;
  web::Response r = web::Response::html("");
  // HX-Reswap none keeps the page as it is, while the editorErrors event carries the message and
  // the message of each field.
  r.header("HX-Reswap", "none");
  r.hxTrigger("editorErrors", json{{"message", message}, {"fields", fields}}.dump());
  return r;
}

web::Response saved(const documents::Document& doc, const std::string& message) {
  web::Response r = web::Response::html("");
  r.header("HX-Reswap", "none");
  // The saved event carries the message and the document's address, /documentos/{id}.
  r.hxTrigger("editorSaved", json{{"message", message}, {"location", "/documentos/" + doc.id}}.dump());
  return r;
}

web::Response saveWith(shell::RequestContext& ctx, const DocumentInput& form, bool issue) {
  try {
    // An order's invoice marks the order in the same step; a draft leaves it pending.
    const std::string order = issue ? ctx.req.formValue("pedido") : std::string();
    const auto doc = order.empty()
                         ? docs(ctx).save(ctx.core, formToInput(form), issue)
                         : ctx.core.services().get<orders::OperationsService>().invoiceOrder(ctx.core, order, formToInput(form));
    // An issued document's message names its full number.
    return saved(doc, issue ? doc.fullNumber + " emitido." : "Rascunho guardado.");
  } catch (const core::AppError& e) {
    // A service refusal shows its own message, or a generic one when that message is empty; no
    // field errors are attached here.
    return refused(e.message().empty() ? "Não foi possível guardar o documento." : e.message(), {});
  } catch (const std::exception&) {
    // Any other exception gets the generic message.
    return refused("Não foi possível guardar o documento.", {});
  }
}

}  // namespace

web::Response editorSave(shell::RequestContext& ctx) {
  const EditorForm form = readEditorForm(ctx.req.form);
  // Drafts are checked with the draft schema against today's date in Angola; any problem refuses
  // the save before the service is called.
  const auto errors = validateForm(form.input, Schema::draft, core::angolaDate(ctx.core.now()));
  if (!errors.empty()) return refused(draftErrorMessage(errors), errors);
  return saveWith(ctx, form.input, false);
}

web::Response editorIssue(shell::RequestContext& ctx) {
  const EditorForm form = readEditorForm(ctx.req.form);
  // atalho=1 skips the company data check and shows a generic message for field problems;
  // confirmar=1 saves once the checks pass.
  const bool shortcut = ctx.req.queryParam("atalho") == "1";
  const bool confirmed = ctx.req.queryParam("confirmar") == "1";
  if (!shortcut) {
    const companies::Company* tenant = ctx.tenant();
    // A missing company record is checked as a default Company.
    const auto missing = documents::companyMissingFields(tenant ? *tenant : companies::Company());
    if (!missing.empty()) {
      std::string joined;
      // The missing fields are joined with ", ".
      for (const auto& m : missing) joined += (joined.empty() ? "" : ", ") + m;
      return refused("Para emitir, complete os dados da empresa (" + joined + ") em Configurações → Empresa.", {});
    }
  }
  const auto errors = validateForm(form.input, Schema::issue, core::angolaDate(ctx.core.now()));
  if (!errors.empty()) return refused(shortcut ? "Reveja os campos assinalados." : issueErrorMessage(errors), errors);
  // When confirmed, the document is saved as issued.
  if (confirmed) return saveWith(ctx, form.input, true);
  EditorEnv env = editorEnv(ctx);
  // When not confirmed, the answer is the confirmation dialog with the number the document would
  // take.
  return web::Response::html(issueDialog(form.input, editorPreviewNumber(env, form.input)).str());
}

}  // namespace nimbora::documents::ui
