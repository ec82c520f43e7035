// The SAF-T (AO) page: how to deliver the file, the parameters, the period's checks, the file
// being made (its progress, then its outcome and schema report) and the files made while the
// page is open. A page is one token: its files are listed only where that token is.
#include <fstream>
#include <sstream>

#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/format.hpp"
#include "client/core/permissions.hpp"
#include "client/core/random.hpp"
#include "client/documents/types.hpp"
#include "client/documents/ui/document_rules.hpp"
#include "client/import/jobs.hpp"
#include "client/saft/jobs.hpp"
#include "client/saft/saft.hpp"
#include "client/saft/ui/pages.hpp"
#include "client/shell/figures.hpp"
#include "client/shell/forms.hpp"
#include "client/shell/layout.hpp"
#include "client/shell/fiscal_nav.hpp"
#include "client/suppliers/suppliers.hpp"
#include "client/web/html.hpp"

namespace nimbora::saft::ui {

using namespace web::html;
using namespace std::chrono_literals;

namespace {

// Durations handed to SaftFiles::settle before a response is built: the longer one right after
// generate starts a file, the shorter one on each progress poll.
constexpr auto kSettleOnStart = 1500ms;
constexpr auto kSettleOnPoll = 700ms;
// A document with no customer NIF (absent or empty) and a total of at least this amount counts as
// consumerHigh. That check only warns; it never disables the button.
constexpr double kConsumerLimit = 50000;

// Pairs a kind with its label. The order of kKinds is the order of the type options in the form,
// and its first entry is kindLabel's fallback.
struct KindOption {
  SaftKind kind;
  std::string_view label;
};
constexpr KindOption kKinds[] = {
    {SaftKind::invoicing, "SAF-T (AO) de faturação"},
    {SaftKind::accounting, "SAF-T (AO) contabilístico"},
    {SaftKind::integrated, "SAF-T (AO) integrado (contabilidade e faturação)"},
};

// Linear scan over kKinds. A kind with no entry gets the invoicing label, kKinds[0].
std::string_view kindLabel(SaftKind k) {
  for (const auto& o : kKinds)
    if (o.kind == k) return o.label;
  return kKinds[0].label;
}

// Every handler reaches the generated files through this one service from the core registry.
SaftFiles& files(shell::RequestContext& ctx) { return ctx.core.services().get<SaftFiles>(); }

// Profile id and company id joined by "|", with an empty company part when none is selected;
// profile p7 with company c2 gives "p7|c2". Files are looked up with this key, so another profile,
// or the same profile under another company, neither lists nor downloads them.
std::string owner(shell::RequestContext& ctx) {
  return ctx.req.profileId + "|" + ctx.core.companyOrNull().value_or("");
}

// What the form says, read from a request (the page's defaults when absent).
struct Params {
  // Random per page load, and carried back in the hidden "pagina" field or the query, so each
  // fragment and generated file stays tied to the page that made it.
  std::string page;  // token
  SaftKind kind = SaftKind::invoicing;
  std::string preset = "last-month";
  std::string de, ate;
  std::optional<std::string> from, to;
};

// Each value comes from the form body when present, else from the query: generate posts, while the
// fragment requests use hx-get with the form included.
Params paramsOf(shell::RequestContext& ctx, std::string page) {
  const auto& req = ctx.req;
  const auto value = [&](const char* name) {
    return req.hasForm(name) ? req.formValue(name) : req.queryParam(name);
  };
  Params p;
  p.page = std::move(page);
  // An unknown or missing code leaves the kind at invoicing.
  if (auto k = kindFromCode(value("tipo"))) p.kind = *k;
  const std::string preset = value("periodo");
  for (const auto& o : documents::ui::periodPresets)
    if (o.value == preset && o.value != "all") p.preset = preset;
  p.de = value("de");
  p.ate = value("ate");
  // The range is computed against today's date in Angola. from and to stay empty when periodRange
  // gives none, and empty bounds keep the checks from running and make generate refuse.
  const auto range = documents::ui::periodRange(p.preset, core::angolaDate(ctx.core.now()), p.de, p.ate);
  p.from = range.from;
  p.to = range.to;
  return p;
}

// A custom period shows only "from a to". A preset shows its label followed by that span in
// parentheses. An unknown preset falls back to the bare span.
std::string periodLabel(const Params& p) {
  const std::string span = p.from.value_or("") + " a " + p.to.value_or("");
  if (p.preset == "custom") return span;
  for (const auto& o : documents::ui::periodPresets)
    if (o.value == p.preset) return std::string(o.label) + " (" + span + ")";
  return span;
}

// ---- The period's checks ----

struct Checks {
  // Counters filled by checksOf. Only agtErrors blocks generation; voided is shown as a figure,
  // and pending and consumerHigh only warn.
  long documents = 0, voided = 0, agtErrors = 0, agtPending = 0, consumerHigh = 0;
};

// One pass over the period's documents (drafts left out).
Checks checksOf(core::Context& ctx, const std::string& from, const std::string& to) {
  Checks c;
  std::vector<documents::DocumentType> all;
  for (const auto& info : documents::documentTypes) all.push_back(info.type);
  ServiceDocuments source(ctx, 1000);
  source.each(from, to, all, [&](const documents::Document& d) {
    // Counted once per document the source yields, whatever its status; voided documents count
    // both here and in voided.
    ++c.documents;
    if (d.status == documents::DocumentStatus::void_) ++c.voided;
    if (d.agtStatus == documents::AgtStatus::error) ++c.agtErrors;
    if (d.agtStatus == documents::AgtStatus::pending) ++c.agtPending;
    if ((!d.customerNif || d.customerNif->empty()) && d.total >= kConsumerLimit) ++c.consumerHigh;
  });
  return c;
}

// No count yet gives a neutral "…". Zero gives Conforme. Otherwise `blocking` chooses between
// Bloqueia and Aviso.
Node badgeOf(std::optional<long> count, bool blocking) {
  if (!count) return span("…").cls("badge tone-neutral");
  if (*count == 0) return span("Conforme").cls("badge tone-success");
  return blocking ? span("Bloqueia").cls("badge tone-danger") : span("Aviso").cls("badge tone-warning");
}

std::string countText(std::optional<long> n) { return n ? std::to_string(*n) : std::string("…"); }

Node checkRow(const std::string& label, std::optional<long> count, bool blocking) {
  return tr()(td(label), td(countText(count)).cls("num"), td()(badgeOf(count, blocking)));
}

// The period's checks and the button they decide. Without them yet, "…" and a disabled button
// that ask for them as soon as they are on the page: a long period takes a while to count.
Node checksAndAction(shell::RequestContext& ctx, const Params& p, bool load) {
  // Counting runs only when the caller asks for it and both bounds exist. parametersForm passes
  // false, so a page or form render never waits for the count.
  std::optional<Checks> c;
  if (load && p.from && p.to) c = checksOf(ctx.core, *p.from, *p.to);
  // Reads one counter through a pointer to member, or nullopt while nothing is counted.
  const auto field = [&](long Checks::*m) { return c ? std::optional<long>((*c).*m) : std::nullopt; };
  Node checks = section().cls("card").attr("aria-labelledby", "saft-validacao-titulo");
  checks(h2("Validação do período").id("saft-validacao-titulo"),
         div().cls("figures")(shell::figure("Documentos no período", countText(field(&Checks::documents))),
                              shell::figure("Documentos anulados", countText(field(&Checks::voided)))),
         div().cls("table-wrap")(table().cls("data saft-checks")(tbody()(
             checkRow("Documentos com erro de comunicação à AGT", field(&Checks::agtErrors), true),
             checkRow("Documentos por comunicar à AGT", field(&Checks::agtPending), false),
             checkRow("Documentos de valor elevado a Consumidor Final", field(&Checks::consumerHigh), false)))));

  const bool allowed = shell::can(ctx, core::perm::saftExport);
  std::string why;
  // Only two reasons get a message, with permission checked first. A button disabled because
  // counts are pending, or because an invoicing period has no documents, shows none.
  if (!allowed) why = "O seu perfil não permite exportar o SAF-T.";
  else if (c && c->agtErrors > 0) why = "Resolva os erros de comunicação à AGT antes de gerar o ficheiro.";
  // Accounting and integrated files may be generated for a period with no documents; only
  // invoicing needs at least one.
  const bool disabled = !allowed || !c || c->agtErrors > 0 || (p.kind == SaftKind::invoicing && c->documents == 0);
  Node button = el("button").attr("type", "submit").id("saft-gerar").cls("btn btn--primary").text("Gerar ficheiro");
  if (disabled) button.flag("disabled");

  Node box = div().id("saft-validacao");
  // Not yet counted but with a full range, the box fetches /saft/validacao on load, including the
  // form's fields, and replaces itself. That answer comes from checksFragment with load=true, so
  // it carries no hx-get and does not fetch again.
  if (!c && p.from && p.to) {
    box.attr("hx-get", "/saft/validacao").attr("hx-trigger", "load").attr("hx-include", "closest form")
        .attr("hx-target", "this").attr("hx-swap", "outerHTML").attr("aria-busy", "true");
  }
  checks.add(div().cls("actions saft-actions")(std::move(button)));
  if (!why.empty()) checks.add(web::html::p(why).cls("muted"));
  box(std::move(checks));
  return box;
}

// ---- The form ----

Node selectOf(std::string_view name, std::string_view id, const std::vector<std::pair<std::string, std::string>>& options,
              const std::string& chosen) {
  // The option whose value equals `chosen` is marked selected; if none matches, none is marked.
  Node s = select().attr("name", name).id(id);
  for (const auto& [value, text] : options) {
    Node o = option(text).attr("value", value);
    if (value == chosen) o.flag("selected");
    s.add(std::move(o));
  }
  return s;
}

Node parametersForm(shell::RequestContext& ctx, const Params& p) {
  std::vector<std::pair<std::string, std::string>> kinds, presets;
  // The presets are filtered exactly as paramsOf filters them, so every option offered is one it
  // accepts back.
  for (const auto& o : kKinds) kinds.emplace_back(std::string(kindCode(o.kind)), std::string(o.label));
  for (const auto& o : documents::ui::periodPresets)
    if (o.value != "all") presets.emplace_back(std::string(o.value), std::string(o.label));

  // Any change re-renders the whole form through /saft/formulario. For example, choosing custom
  // adds the date fields, and the checks box comes back unloaded, so the counts are taken again
  // for the new period.
  Node fields = div().cls("form-grid").id("saft-campos").attr("hx-get", "/saft/formulario").attr("hx-trigger", "change")
                    .attr("hx-include", "closest form").attr("hx-target", "closest form").attr("hx-swap", "outerHTML");
  fields(shell::field("tipo", "Tipo de ficheiro", selectOf("tipo", "tipo", kinds, std::string(kindCode(p.kind)))),
         shell::field("periodo", "Período", selectOf("periodo", "periodo", presets, p.preset)));
  if (p.preset == "custom") {
    fields(shell::field("de", "De", shell::textInput("date", "de", p.de)),
           shell::field("ate", "Até", shell::textInput("date", "ate", p.ate)));
  }

  // The generate answer goes into #saft-estado, and the button stays disabled while the request is
  // in flight.
  Node f = form().id("saft-form").attr("hx-post", "/saft/gerar").attr("hx-target", "#saft-estado")
               .attr("hx-swap", "innerHTML").attr("hx-disabled-elt", "#saft-gerar");
  f(shell::csrfField(ctx), input("hidden", "pagina").attr("value", p.page),
    section().cls("card").attr("aria-labelledby", "saft-parametros-titulo")(h2("Parâmetros").id("saft-parametros-titulo"),
                                                                            std::move(fields)),
    checksAndAction(ctx, p, false));
  return f;
}

// ---- Files ----

Node filesTable(shell::RequestContext& ctx, const std::string& page, bool oob) {
  // With oob set, the section is swapped out of band by its id, so a generate or progress answer
  // also refreshes the list.
  Node box = section().cls("card").id("saft-ficheiros").attr("aria-labelledby", "saft-ficheiros-titulo");
  if (oob) box.attr("hx-swap-oob", "true");
  box.add(h2("Ficheiros gerados").id("saft-ficheiros-titulo"));
  std::vector<std::shared_ptr<SaftFile>> ready;
  // Only ready files for this owner and page token are listed. Files still building or checking,
  // invalid or failed are left out.
  for (auto& f : files(ctx).ofPage(owner(ctx), page))
    if (f->phase() == SaftFile::Phase::ready) ready.push_back(f);
  if (ready.empty()) {
    box.add(p("Ainda não gerou ficheiros nesta sessão.").cls("muted"));
    return box;
  }
  Node rows = tbody();
  for (const auto& f : ready) {
    // hx-boost is off so the browser follows the link as a plain download instead of an htmx swap.
    rows.add(tr()(td(core::formatDateTime(f->at)), td(f->kindLabel), td(f->periodLabel),
                  td(std::to_string(f->result.counts.documents())).cls("num"),
                  td()(a("/saft/ficheiros/" + f->id).cls("btn btn--sm").attr("download", f->fileName).attr("hx-boost", "false")
                                      .text("Transferir"))));
  }
  box.add(div().cls("table-wrap")(table().cls("data")(thead()(tr()(th("Gerado em"), th("Tipo"), th("Período"), th("Documentos").cls("num"),
                                                        th().add(span("Ações").cls("sr-only")))),
                                          std::move(rows))));
  return box;
}

// The file's state: progress while it is made, then its outcome.
Node stateOf(const SaftFile& f) {
  switch (f.phase()) {
    case SaftFile::Phase::building:
    case SaftFile::Phase::checking: {
      const bool checking = f.phase() == SaftFile::Phase::checking;
      // Polls its own progress 400ms after load and replaces itself with the answer, which is
      // again this box while the file is building or checking. Polling therefore stops at the
      // first other phase.
      Node box = div().cls("saft-progress").attr("role", "status").attr("hx-get", "/saft/progresso/" + f.id)
                     .attr("hx-trigger", "load delay:400ms").attr("hx-swap", "outerHTML");
      box(el("progress").attr("aria-label", "Progresso do ficheiro SAF-T"),
          p(checking ? std::string("A validar o ficheiro contra o esquema SAF-T (AO)…")
                     : "A gerar o ficheiro… " + std::to_string(f.written.load()) + " documento(s) escrito(s)."));
      return box;
    }
    case SaftFile::Phase::ready: {
      const auto n = f.result.warnings.size();
      // The tone depends only on the number of warnings; zero warnings gives success.
      if (n == 0) return shell::notice("success", text("Ficheiro SAF-T gerado."));
      return shell::notice("danger", text("Ficheiro SAF-T gerado com " + std::to_string(n) + " aviso(s)."));
    }
    case SaftFile::Phase::invalid: {
      Node list = ul();
      // Each schema issue becomes a list item, with the error total below; the file is not offered
      // for download.
      for (const auto& issue : f.report.issues) list.add(li(issueText(issue)));
      Node body = fragment(
          p("O ficheiro não passou a validação contra o esquema SAF-T (AO) 1.01_01 e não é disponibilizado."),
          std::move(list),
          p(std::to_string(f.report.errors) + " erro(s) no total.").cls("muted"));
      return shell::notice("danger", std::move(body));
    }
    // Failed falls through to the final notice, which shows the job's own failure text, or a
    // generic one when that text is empty.
    case SaftFile::Phase::failed: break;
  }
  return shell::notice("danger", text(f.failure.empty() ? std::string("Não foi possível gerar o ficheiro.") : f.failure));
}

web::Response fragmentOf(Node n) { return web::Response::html(n.str()); }

// The state in place; once the file is done, the page's list of files too.
web::Response answer(shell::RequestContext& ctx, const SaftFile& f) {
  const auto phase = f.phase();
  if (phase == SaftFile::Phase::building || phase == SaftFile::Phase::checking) return fragmentOf(stateOf(f));
  return fragmentOf(fragment(stateOf(f), filesTable(ctx, f.page, true)));
}

}  // namespace

web::Response saftPage(shell::RequestContext& ctx) {
  // A fresh token on each load means a reload starts with an empty list, even though earlier files
  // may still exist under the old token.
  const Params p = paramsOf(ctx, core::randomHex(12));
  Node nav = shell::fiscalNav(ctx);

  const std::string portal = ctx.settings().agtPortalUrl;
  Node portalStep = li();
  portalStep.add("Entre no Portal do Contribuinte da AGT");
  // The portal link is shown only when the setting is not empty.
  if (!portal.empty()) {
    portalStep(" (", a(portal).attr("target", "_blank").attr("rel", "noopener noreferrer").text(portal), ")");
  }
  portalStep.add(" com as credenciais da empresa e use o serviço de submissão do SAF-T (Decreto Presidencial 312/18).");
  Node help = section().cls("card").attr("aria-labelledby", "saft-ajuda-titulo");
  help(h2("Como entregar à AGT").id("saft-ajuda-titulo"),
       ol().cls("steps")(li("Escolha o tipo e o período e gere o ficheiro. O Nimbora+ valida-o contra o esquema SAF-T (AO) "
                            "antes de o descarregar."),
                         std::move(portalStep),
                         li("Anexe o ficheiro .xml descarregado e guarde o comprovativo da entrega. O histórico abaixo "
                            "regista cada ficheiro gerado.")),
       web::html::p("Até à certificação do software, os campos Hash, HashControl e o número de validação vão a «0», como o "
         "Decreto Executivo 317/20 admite.")
           .cls("muted"));

  Node body = div().cls("page");
  // #saft-estado starts empty and is filled by generate and by the progress polls that follow;
  // aria-live announces its changes.
  body(std::move(nav),
       header().cls("page-header")(div()(h1("Exportação SAF-T (AO)"),
                                         web::html::p("Ficheiro normalizado de auditoria tributária para entrega à AGT.").cls("muted"))),
       std::move(help), parametersForm(ctx, p), div().id("saft-estado").attr("aria-live", "polite"),
       filesTable(ctx, p.page, false));
  return shell::layoutPage(ctx, {.title = "SAF-T (AO) · Nimbora+"}, std::move(body));
}

web::Response parametersFragment(shell::RequestContext& ctx) {
  // Both fragments take the token from the query, because they are fetched with hx-get.
  return fragmentOf(parametersForm(ctx, paramsOf(ctx, ctx.req.queryParam("pagina"))));
}

web::Response checksFragment(shell::RequestContext& ctx) {
  return fragmentOf(checksAndAction(ctx, paramsOf(ctx, ctx.req.queryParam("pagina")), true));
}

web::Response generate(shell::RequestContext& ctx) {
  const Params p = paramsOf(ctx, ctx.req.formValue("pagina"));
  // Comparing the strings orders yyyy-mm-dd dates correctly, since they all have the same width.
  if (!p.from || !p.to || *p.from > *p.to) {
    return fragmentOf(shell::notice("danger", text("Indique as datas De e Até do período.")));
  }
  const companies::Company* company = ctx.tenant();
  if (!company) throw core::AppError("Sem empresa selecionada", core::codes::notFound);

  // Everything the list and the download need is set on the file before the job starts.
  auto file = std::make_shared<SaftFile>();
  file->owner = owner(ctx);
  file->page = p.page;
  file->at = core::isoTimestamp(ctx.core.now());
  file->kindLabel = std::string(kindLabel(p.kind));
  file->periodLabel = periodLabel(p);
  file->fileName = saftFileName(company->identity.nif, *p.from, *p.to);

  // base holds plain values, and the lambda captures base, the origin and a copy of the company.
  // The job therefore reads none of the request's objects after this handler returns.
  SaftInput base;
  base.from = *p.from;
  base.to = *p.to;
  base.kind = p.kind;
  base.createdAt = file->at;
  base.software.producerTaxId = ctx.settings().producerNif;
  base.software.validationNumber = ctx.settings().softwareValidationNumber;
  const import::JobOrigin origin(ctx.core);
  auto started = files(ctx).start(file, [origin, base, record = *company](SaftFile& f, std::ostream& out) {
    import::JobContext jc(origin);
    auto& jobCtx = jc.ctx();
    // What the page's button asks before it lets the user generate, asked again here.
    const Checks c = checksOf(jobCtx, base.from, base.to);
    if (c.agtErrors > 0) throw core::AppError("Resolva os erros de comunicação à AGT antes de gerar o ficheiro.");
    // Zero documents blocks only invoicing, matching the button's rule.
    if (base.kind == SaftKind::invoicing && c.documents == 0) {
      throw core::AppError("Não há documentos no período escolhido.");
    }
    const auto suppliers = jobCtx.services().get<suppliers::SupplierService>().list(jobCtx);
    std::unique_ptr<SaftLedger> ledger;
    if (base.kind != SaftKind::invoicing) {
      // The ledger is loaded only for accounting and integrated files, for the year taken from the
      // first four characters of `from`; a period starting in 2023 asks for 2023's ledger.
      ledger = jobCtx.services().get<SaftLedgerSource>().ledger(jobCtx, std::stoi(base.from.substr(0, 4)));
    }
    ServiceDocuments docs(jobCtx);
    // The pointers set below refer to locals of this lambda, so they are valid only until
    // buildSaft returns.
    SaftInput in = base;
    in.company = &record;
    in.documents = &docs;
    in.suppliers = &suppliers;
    in.ledger = ledger.get();
    // Records the written count that the progress box shows. Throwing when cancel is set stops
    // buildSaft partway.
    in.progress = [&f](std::size_t n) {
      f.written = n;
      if (f.cancel) throw core::AppError("A geração do ficheiro foi interrompida.");
    };
    return buildSaft(in, out);
  });
  // A null result means the service did not start the job.
  if (!started) return fragmentOf(shell::notice("danger", text("Não foi possível gerar o ficheiro.")));
  files(ctx).settle(started, kSettleOnStart);
  return answer(ctx, *started);
}

web::Response progress(shell::RequestContext& ctx) {
  // The file is found by id and owner together. An unknown id and another owner's id both get the
  // same "no longer exists" notice.
  auto file = files(ctx).find(ctx.req.param("id"), owner(ctx));
  if (!file) return fragmentOf(shell::notice("danger", text("Este ficheiro já não existe. Gere-o de novo.")));
  files(ctx).settle(file, kSettleOnPoll);
  return answer(ctx, *file);
}

web::Response download(shell::RequestContext& ctx) {
  auto file = files(ctx).find(ctx.req.param("id"), owner(ctx));
  // Only a ready file is served; a file that is still building or checking, invalid or failed gets
  // a 404.
  if (!file || file->phase() != SaftFile::Phase::ready) {
    return web::Response::error(404, "Este ficheiro já não existe. Gere-o de novo.");
  }
  std::ifstream in(file->path, std::ios::binary);
  std::ostringstream body;
  body << in.rdbuf();
  // A file that could not be opened gives a 404 instead of an empty download.
  if (!in) return web::Response::error(404, "Este ficheiro já não existe. Gere-o de novo.");
  return web::Response::download(file->fileName, "application/xml", body.str());
}

}  // namespace nimbora::saft::ui
