// The document page's AGT panel: the document built and checked locally, its AGT form and the
// consultation (which needs the backend).
#include "client/agt/agt_document.hpp"
#include "client/agt/comms.hpp"
#include "client/agt/ui/pages.hpp"
#include "client/companies/tenant_service.hpp"
#include "client/core/app_error.hpp"
#include "client/customers/customers.hpp"
#include "client/documents/sending.hpp"
#include "client/documents/services.hpp"
#include "client/shell/forms.hpp"

namespace nimbora::agt::ui {

using namespace web::html;
using documents::Document;

namespace {

struct Checked {
  std::optional<AgtDocument> built;
  std::vector<std::string> issues;
};

std::optional<Document> reported(shell::RequestContext& ctx) {
  auto doc = ctx.core.services().get<documents::DocumentService>().get(ctx.core, ctx.req.param("id"));
  if (doc.status == documents::DocumentStatus::draft || !documents::agtDocumentTypes.contains(doc.type))
    return std::nullopt;
  return doc;
}

Checked check(shell::RequestContext& ctx, const Document& doc) {
  auto& documentsService = ctx.core.services().get<documents::DocumentService>();
  Checked out;
  try {
    std::vector<Document> related;
    for (const auto& id : relatedIdsFor(doc)) {
      try {
        related.push_back(documentsService.get(ctx.core, id));
      } catch (const core::AppError&) {
        // A related document that cannot be read is simply missing: the build says what lacks.
      }
    }
    std::optional<customers::Customer> customer;
    if (auto* customersService = ctx.core.services().find<customers::CustomerService>();
        customersService && !doc.customerId.empty()) {
      try {
        customer = customersService->get(ctx.core, doc.customerId);
      } catch (const core::AppError&) {
      }
    }
    const auto company = ctx.core.services().get<companies::TenantService>().get(ctx.core, ctx.core.requireCompany());
    out.built = buildAgtDocument(doc, company, customer ? &*customer : nullptr, related);
    out.issues = agtIssueTexts(*out.built);
  } catch (const AgtBuildError& e) {
    out.issues = {e.what()};
  } catch (const core::AppError&) {
    out.issues = {kBuildFailed};
  }
  return out;
}

}  // namespace

web::Response documentPanel(shell::RequestContext& ctx) {
  const auto doc = reported(ctx);
  if (!doc) return web::Response::html("");
  const auto checked = check(ctx, *doc);

  Node heading = div().cls("agt-panel__head")(h2("Faturação Eletrónica (AGT)"),
                                              checked.issues.empty()
                                                  ? span("Pré-validado").cls("badge tone-success")
                                                  : span(std::to_string(checked.issues.size()) + " erro(s)").cls("badge tone-danger"));
  Node panel = div().cls("panel agt-panel").attr("data-agt-panel", "")(
      std::move(heading),
      p("Verificação local das regras da AGT antes da comunicação. A assinatura RS256 é feita no servidor, com a chave "
        "da empresa.")
          .cls("small muted"));
  if (!checked.issues.empty()) {
    Node list = ul().cls("agt-issues");
    for (const auto& i : checked.issues) list.add(li(i));
    panel.add(std::move(list));
  }
  if (checked.built) {
    panel.add(div().cls("actions")(
        button("Ver documento no formato da AGT").cls("btn btn--ghost btn--sm").attr("type", "button")
            .attr("aria-expanded", "false").attr("aria-controls", "agt-json")
            .attr("data-agt-toggle", "Ocultar documento no formato da AGT"),
        a("/agt/documento/" + doc->id + "/json").cls("btn btn--ghost btn--sm").attr("download", "").attr("hx-boost", "false")(
            text("Descarregar (JSON)"))));
    panel.add(el("pre").id("agt-json").cls("agt-json").attr("hidden", "")(text(toJsonText(*checked.built, 2))));
  }
  if (doc->agtStatus != documents::AgtStatus::pending && doc->agtStatus != documents::AgtStatus::not_applicable) {
    panel.add(div()(button("Consultar na AGT").cls("btn btn--secondary btn--sm").attr("type", "button")
                        .attr("hx-post", "/agt/documento/" + doc->id + "/consultar")
                        .attr("hx-target", "#agt-consulta"),
                    div().id("agt-consulta").attr("aria-live", "polite")));
  }
  return web::Response::html(panel.str());
}

web::Response documentJson(shell::RequestContext& ctx) {
  const auto doc = reported(ctx);
  if (!doc) throw core::AppError("Este documento não é comunicado à AGT.", core::codes::invalidState);
  const auto checked = check(ctx, *doc);
  if (!checked.built) throw core::AppError(checked.issues.front(), core::codes::validation);
  return web::Response::download(documents::safeFileName(doc->fullNumber) + ".agt.json", "application/json",
                                 toJsonText(*checked.built, 2));
}

web::Response consultPost(shell::RequestContext&) {
  return web::Response::html(
      shell::notice("warning", text("Disponível com a ligação à AGT (credenciais da plataforma e chave da empresa). Até "
                                    "lá, use o Portal do Contribuinte."))
          .str());
}

}  // namespace nimbora::agt::ui
