// The import dialog: choosing the file, the preview with the rows in error, the import with its
// progress and cancel, the result, and the templates.
#include <algorithm>
#include <memory>

#include "client/companies/company.hpp"
#include "client/core/app_error.hpp"
#include "client/core/format.hpp"
#include "client/core/jsnumber.hpp"
#include "client/core/permissions.hpp"
#include "client/customers/customers.hpp"
#include "client/import/importer.hpp"
#include "client/import/jobs.hpp"
#include "client/import/templates.hpp"
#include "client/import/ui/pages.hpp"
#include "client/products/items.hpp"
#include "client/shell/forms.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::import::ui {

using namespace web::html;
using namespace std::chrono_literals;

namespace {

// Only the first 50 valid rows appear in the preview; every valid row is imported.
constexpr std::size_t kPreviewRows = 50;
// At most 200 error or skipped lines are listed; the rest are only counted.
constexpr std::size_t kErrorsShown = 200;
// How long a request waits for a job to get somewhere before answering with its progress: small
// files are read or imported within one request, long ones report back this often.
constexpr auto kSettleOnStart = 1500ms;
constexpr auto kSettleOnPoll = 800ms;

ImportJobs& jobs(shell::RequestContext& ctx) { return ctx.core.services().get<ImportJobs>(); }

// Jobs are found under profile and company together, so a job id from another profile or company
// is not found. With no company, the part after "|" is empty.
std::string owner(shell::RequestContext& ctx) {
  return ctx.req.profileId + "|" + ctx.core.companyOrNull().value_or("");
}

std::string_view permissionOf(Kind kind) {
  return kind == Kind::customers ? core::perm::customersWrite : core::perm::itemsWrite;
}

std::string listAddress(Kind kind) { return kind == Kind::customers ? "/clientes" : "/produtos"; }

// The kind named by the address, with the permission to import it; AppError otherwise.
Kind kindAllowed(shell::RequestContext& ctx, std::string_view word) {
  // An unknown word is answered as a missing page; a known kind still needs its write permission.
  const auto kind = kindFromWord(word);
  if (!kind) throw core::AppError("Página não encontrada.", core::codes::notFound);
  if (!shell::can(ctx, permissionOf(*kind)))
    throw core::AppError("Não tem permissão para esta operação.", core::codes::forbidden);
  return *kind;
}

// The job must belong to this owner. The permission is checked again against the job's own kind,
// because the address carries only the job's id.
std::shared_ptr<ImportJob> jobOf(shell::RequestContext& ctx) {
  auto job = jobs(ctx).find(ctx.req.param("id"), owner(ctx));
  if (!job) throw core::AppError("Esta importação já não existe. Escolha o ficheiro de novo.", core::codes::notFound);
  if (!shell::can(ctx, permissionOf(job->kind)))
    throw core::AppError("Não tem permissão para esta operação.", core::codes::forbidden);
  return job;
}

// Without a tenant the default rates are used, both when rows are checked and when they are
// imported.
std::vector<companies::TaxRate> companyRates(shell::RequestContext& ctx) {
  const auto* company = ctx.tenant();
  return company ? company->tax.taxRates : companies::defaultTaxRates();
}

// "a", "b" gives "a, b"; an empty list gives "".
std::string joined(const std::vector<std::string>& parts, std::string_view sep = ", ") {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : std::string(sep)) + p;
  return out;
}

std::string hintOf(Kind kind) {
  return kind == Kind::customers
             ? "Colunas reconhecidas: Nome (obrigatória), NIF, Email, Telefone, Morada, Cidade, Prazo (dias), Limite de "
               "crédito. Clientes com um NIF que já existe não se repetem."
             : "Colunas reconhecidas: Designação (obrigatória), Código, Preço (sem IVA), IVA, Motivo de isenção, Unidade, "
               "Tipo (Produto/Serviço/Digital), Stock, Stock mínimo. Produtos com um código que já existe não se repetem.";
}

// The body swapped as a whole on every step.
Node body() { return div().id("importar-corpo").cls("import__body").attr("aria-live", "polite"); }

// Asks for the job again after a moment, replacing the body.
Node polling(const ImportJob& job) {
  // Each response replaces this element whole. While the job is still working the response carries
  // the same trigger again, so the client keeps asking until the phase changes.
  return body().attr("hx-get", "/importar/tarefas/" + job.id).attr("hx-trigger", "load delay:400ms")
      .attr("hx-swap", "outerHTML").attr("data-import-working", "");
}

// "Escolher ficheiro" (the upload starts as soon as a file is chosen) and the templates.
Node chooser(Kind kind, const std::string& fileName) {
  // The form posts as soon as a file is picked, and its answer replaces the body. The template
  // links turn off boosting so the browser downloads the file instead of swapping it into the
  // page.
  const std::string word(kindWord(kind));
  Node fileInput = input("file", "ficheiro").id("importar-ficheiro").cls("import__file-input")
                       .attr("accept", ".xlsx,.csv,.txt,text/csv,application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  Node f = form().cls("import__chooser").attr("hx-post", "/importar/" + word + "/ficheiro")
               .attr("hx-encoding", "multipart/form-data").attr("hx-trigger", "change")
               .attr("hx-target", "#importar-corpo").attr("hx-swap", "outerHTML")
               .attr("hx-indicator", "#importar-corpo");
  f(label().cls("btn").attr("for", "importar-ficheiro")(shell::icon("upload"), text("Escolher ficheiro")),
    std::move(fileInput),
    span(fileName.empty() ? std::string("Nenhum ficheiro escolhido") : fileName).cls("import__file-name muted").attr("data-import-file", ""),
    a("/importar/" + word + "/modelo?formato=xlsx").cls("btn btn--ghost").attr("hx-boost", "false").attr("download", "")(
        shell::icon("download"), text("Descarregar modelo")),
    a("/importar/" + word + "/modelo?formato=csv").cls("btn btn--ghost btn--sm").attr("hx-boost", "false").attr("download", "")(
        text("Modelo em CSV")));
  return f;
}

Node errorNotice(const std::string& message) {
  return shell::notice("danger", text(message)).attr("role", "alert");
}

// Customers without NIF show "Consumidor final". Products with no code show "automático" and show
// the rate with its exemption code, such as "0% M00". Stock shows only for the product kind, with
// a dash otherwise.
Node previewTable(const ImportJob& job) {
  Node t = table().cls("data import__preview");
  Node head = tr()(th("Linha"));
  Node rows = tbody();
  if (job.kind == Kind::customers) {
    head(th("Nome"), th("NIF"), th("Cidade"));
    for (std::size_t i = 0; i < std::min(kPreviewRows, job.customers.rows.size()); ++i) {
      const auto& r = job.customers.rows[i];
      rows.add(tr()(td(std::to_string(r.line)), td(r.name), td(r.nif.value_or("Consumidor final")), td(r.city)));
    }
  } else {
    head(th("Código"), th("Designação"), th("Preço"), th("IVA"), th("Stock"));
    for (std::size_t i = 0; i < std::min(kPreviewRows, job.products.rows.size()); ++i) {
      const auto& r = job.products.rows[i];
      std::string vat = core::jsNumberText(r.vatRate) + "%";
      if (r.exemptionCode) vat += " " + *r.exemptionCode;
      rows.add(tr()(td(std::to_string(r.line)), td(r.code.empty() ? std::string("automático") : r.code), td(r.name),
                    td(core::formatMoney(r.price)), td(vat),
                    td(r.kind == products::ItemKind::product ? core::formatQuantity(r.stock) : std::string("—"))));
    }
  }
  t(el("thead")(std::move(head)), std::move(rows));
  return div().cls("import__table")(std::move(t));
}

// testId becomes a data- attribute: "import-errors" gives data-import-errors. With 250 lines, 200
// are listed, then "… e mais 50.".
Node lineList(const std::vector<std::pair<long, std::string>>& lines, std::string_view testId) {
  Node list = ul().cls("import__lines").attr(std::string("data-") + std::string(testId), "");
  for (std::size_t i = 0; i < std::min(kErrorsShown, lines.size()); ++i)
    list.add(li("Linha " + std::to_string(lines[i].first) + ": " + lines[i].second));
  if (lines.size() > kErrorsShown) list.add(li("… e mais " + std::to_string(lines.size() - kErrorsShown) + ".").cls("muted"));
  return list;
}

// Missing required columns replace the summary with an error notice. Otherwise it shows the count
// of valid rows, how many are in error and the columns read. Rows in error are not counted in n.
Node readyBody(const ImportJob& job) {
  const std::string word(kindWord(job.kind));
  const auto& columns = job.kind == Kind::customers ? job.customers.columns : job.products.columns;
  const auto& missing = job.kind == Kind::customers ? job.customers.missing : job.products.missing;
  std::vector<std::pair<long, std::string>> errors;
  for (const auto& e : job.kind == Kind::customers ? job.customers.errors : job.products.errors)
    errors.emplace_back(e.line, e.message);
  const std::size_t n = job.validRows();

  Node b = body();
  b.add(chooser(job.kind, job.fileName));
  if (!missing.empty()) {
    b.add(errorNotice("Não encontrei a coluna " + joined(missing) + ". Confirme os títulos na primeira linha ou use o modelo."));
  } else {
    std::string summary = std::to_string(n) + " " + word + " prontos a importar";
    if (!errors.empty()) summary += ", " + std::to_string(errors.size()) + " com erro (não entram)";
    summary += ". Colunas lidas: " + joined(columns) + ".";
    b.add(p(summary).cls("import__summary").attr("data-import-summary", ""));
    if (n > 0) b.add(previewTable(job));
    if (!errors.empty()) {
      b.add(p("Linhas com erro (corrija no ficheiro e volte a escolher):").cls("import__errors-title"));
      b.add(lineList(errors, "import-errors"));
    }
  }
  Node go = button("Importar " + std::to_string(n) + " " + word).cls("btn btn--primary").attr("type", "button")
                .attr("hx-post", "/importar/tarefas/" + job.id + "/importar").attr("hx-target", "#importar-corpo")
                .attr("hx-swap", "outerHTML").attr("data-import-go", "");
  // Disabled when there is no valid row or a required column is missing, so this page never starts
  // an import with nothing to import.
  go.flag("disabled", n == 0 || !missing.empty());
  b.add(div().cls("import__actions")(button("Cancelar").cls("btn").attr("type", "button").attr("data-dialog-close", ""),
                                     std::move(go)));
  return b;
}

// When stopped is set, its message comes first, above the count of created rows and the list of
// rows that already existed.
Node resultBody(const ImportJob& job) {
  const std::string word(kindWord(job.kind));
  const auto& r = job.result;
  Node b = body();
  if (r.stopped) b.add(errorNotice(*r.stopped));
  b.add(p(std::to_string(r.created) + " " + word + " importados.").cls("import__summary").attr("data-import-created", ""));
  if (!r.skipped.empty()) {
    b.add(p(std::to_string(r.skipped.size()) + " já existiam e ficaram como estavam:"));
    std::vector<std::pair<long, std::string>> lines;
    for (const auto& s : r.skipped) lines.emplace_back(s.line, s.message);
    b.add(lineList(lines, "import-skipped"));
  }
  // Back to the list, read again with what came in.
  b.add(div().cls("import__actions")(a(listAddress(job.kind)).cls("btn btn--primary").attr("data-import-done", "")(text("Concluir"))));
  return b;
}

// Reading and importing return a polling body. Failed and ready wait for the user, and done shows
// the result.
Node jobBody(const ImportJob& job) {
  const std::string word(kindWord(job.kind));
  switch (job.phase()) {
    case ImportJob::Phase::reading: {
      Node b = polling(job);
      b.add(chooser(job.kind, job.fileName));
      // rowsRead is set through the progress callback given to readSpreadsheet in upload, so it
      // grows while the file is read.
      b.add(p("A ler o ficheiro… " + std::to_string(job.rowsRead.load()) + " linhas lidas.").cls("import__progress-text"));
      return b;
    }
    case ImportJob::Phase::failed: {
      Node b = body();
      // The file is forgotten: the chooser starts empty.
      b(chooser(job.kind, ""), errorNotice(job.failure.empty() ? "Não foi possível ler o ficheiro." : job.failure),
        p(hintOf(job.kind)).cls("import__hint muted"));
      return b;
    }
    case ImportJob::Phase::ready: return readyBody(job);
    case ImportJob::Phase::importing: {
      const std::size_t total = job.validRows(), done = job.progress.imported.load();
      Node b = polling(job);
      b.add(p("A importar… " + std::to_string(done) + " de " + std::to_string(total) + " " + word + ".")
                .cls("import__progress-text").attr("data-import-progress", ""));
      // max is at least 1, so a job with no rows still gives a valid progress bar.
      b.add(el("progress").cls("import__bar").attr("max", std::to_string(std::max<std::size_t>(total, 1)))
                .attr("value", std::to_string(done)).attr("aria-label", "Progresso da importação"));
      Node cancel = button("Cancelar importação").cls("btn").attr("type", "button")
                        .attr("hx-post", "/importar/tarefas/" + job.id + "/cancelar").attr("hx-target", "#importar-corpo")
                        .attr("hx-swap", "outerHTML").attr("data-import-cancel", "");
      // Once cancelling is asked the button stays disabled; the import gets the flag through the
      // progress passed to it in start.
      cancel.flag("disabled", job.progress.cancel.load());
      b.add(div().cls("import__actions")(std::move(cancel)));
      return b;
    }
    case ImportJob::Phase::done: return resultBody(job);
  }
  return body();
}

web::Response htmlOf(const Node& n) { return web::Response::html(n.str()); }

// ---- Handlers ----

}  // namespace

// The dialog opens itself (data-autoopen). Its body starts with the chooser and the list of
// recognised columns.
web::Response dialog(shell::RequestContext& ctx) {
  const Kind kind = kindAllowed(ctx, ctx.req.param("tipo"));
  const std::string word(kindWord(kind));
  Node d = el("dialog").id("importar").cls("import-dialog").attr("aria-labelledby", "importar-titulo")
               .attr("data-import-dialog", "").attr("data-autoopen", "");
  Node b = body();
  b(chooser(kind, ""), p(hintOf(kind)).cls("import__hint muted"));
  d(div().cls("import__header")(h2("Importar " + word + " de Excel").id("importar-titulo"),
                                button()(shell::icon("x")).cls("icon-button").attr("type", "button")
                                    .attr("aria-label", "Fechar").attr("data-dialog-close", "")),
    p("Excel (.xlsx) ou CSV. A primeira linha tem os títulos das colunas.").cls("import__lead muted"), std::move(b));
  return htmlOf(d);
}

web::Response upload(shell::RequestContext& ctx) {
  const Kind kind = kindAllowed(ctx, ctx.req.param("tipo"));
  web::UploadedFile* file = nullptr;
  // The last "ficheiro" part with a file name is used; parts without a file name are ignored.
  for (auto& f : ctx.req.files)
    if (f.field == "ficheiro" && !f.filename.empty()) file = &f;
  if (!file) {
    Node b = body();
    b(chooser(kind, ""), errorNotice("Escolha um ficheiro."), p(hintOf(kind)).cls("import__hint muted"));
    return htmlOf(b);
  }
  // Only the rate values reach the reading step, where parseProducts checks the rows against them.
  std::vector<double> rateValues;
  for (const auto& r : companyRates(ctx)) rateValues.push_back(r.rate);
  // The file's name, type and bytes move into the job's function, with the bytes moved out of the
  // request, so the job holds its own copies.
  auto job = jobs(ctx).read(owner(ctx), kind, file->filename,
                            [name = file->filename, type = file->contentType, bytes = std::move(file->content),
                             rateValues](ImportJob& j) {
                              const Sheet sheet = readSpreadsheet(name, type, bytes, [&](std::size_t n) { j.rowsRead = n; });
                              if (j.kind == Kind::customers) j.customers = parseCustomers(sheet);
                              else j.products = parseProducts(sheet, rateValues);
                            });
  // Waits up to 1.5 s, so a small file is answered ready in this same request; a slower one comes
  // back in the reading phase and polls.
  jobs(ctx).settle(job, kSettleOnStart);
  return htmlOf(jobBody(*job));
}

web::Response poll(shell::RequestContext& ctx) {
  auto job = jobOf(ctx);
  jobs(ctx).settle(job, kSettleOnPoll);
  return htmlOf(jobBody(*job));
}

web::Response start(shell::RequestContext& ctx) {
  auto job = jobOf(ctx);
  const JobOrigin origin(ctx.core);
  const auto rates = companyRates(ctx);
  // origin and rates are captured by value, and the JobContext is built inside the function, so it
  // uses nothing from this request's context.
  jobs(ctx).import(job, [origin, rates](ImportJob& j) {
    JobContext jc(origin);
    auto& services = *origin.services;
    if (j.kind == Kind::customers)
      j.result = importCustomers(jc.ctx(), services.get<customers::CustomerService>(), j.customers.rows, &j.progress);
    else
      j.result = importProducts(jc.ctx(), services.get<products::ItemService>(), j.products.rows, rates, &j.progress);
  });
  jobs(ctx).settle(job, kSettleOnStart);
  return htmlOf(jobBody(*job));
}

web::Response cancel(shell::RequestContext& ctx) {
  auto job = jobOf(ctx);
  // Only the flag is set here. The answer shows whatever phase the job reaches within the short
  // wait.
  job->progress.cancel = true;
  jobs(ctx).settle(job, kSettleOnPoll);
  return htmlOf(jobBody(*job));
}

web::Response templateFile(shell::RequestContext& ctx) {
  const Kind kind = kindAllowed(ctx, ctx.req.param("tipo"));
  // formato=csv gives the CSV; any other value, or none, gives the workbook.
  return shell::downloadResponse(ctx.req.queryParam("formato") == "csv" ? templateCsv(kind) : templateXlsx(kind));
}

}  // namespace nimbora::import::ui
