// "/vendas/talao/:id": the sale as the 80 mm till slip, with "Imprimir" and the way back to the till.

#include "client/core/app_error.hpp"
#include "client/documents/services.hpp"
#include "client/output/paper.hpp"
#include "client/output/ui/paper_html.hpp"
#include "client/pos/ui/screen.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::pos::ui {

using namespace web::html;

// Any refusal from the document service's get, such as an unknown id, propagates before the tenant
// is checked, and a missing tenant throws not-found so the shell answers with an error, not a
// slip.
web::Response slipPage(shell::RequestContext& ctx) {
  const auto doc = ctx.core.services().get<documents::DocumentService>().get(ctx.core, ctx.req.param("id"));
  const companies::Company* tenant = ctx.tenant();
  if (!tenant) throw core::AppError("Empresa não encontrada.", core::codes::notFound);
  // The receipt80 layout is drawn unscaled; `deployment` points at the request's settings, which
  // outlive this call because the paper is built before returning.
  output::PaperOptions options;
  options.layout = output::PaperLayout::receipt80;
  options.deployment = &ctx.settings();
  options.scaled = false;
  // The bar carries no-print so printing yields only the paper; the print button has no handler
  // here, only the data-pos-print attribute.
  Node body = div().cls("page pos-slip")(
      div().cls("pos-slip__bar no-print")(
          a("/vendas").cls("btn btn--ghost")(shell::icon("chevron-left"), span("Voltar às vendas")),
          div().cls("pos-slip__actions")(
              a("/documentos/" + doc.id).cls("btn").text("Abrir documento"),
              button().cls("btn btn--primary").attr("type", "button").attr("data-pos-print", "")(shell::icon("printer"),
                                                                                             span("Imprimir")))),
      div().cls("pos-slip__paper")(output::ui::documentPaper(*tenant, output::toPaperData(doc), options)));
  // The tab title starts with the document's full number, so several slips stay apart.
  return shell::layoutPage(ctx, {.title = doc.fullNumber + " · Talão · Nimbora+"}, std::move(body));
}


}  // namespace nimbora::pos::ui
