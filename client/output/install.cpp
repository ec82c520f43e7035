// The printed document's own route: one document's page alone, to look at and to print.
#include "client/output/install.hpp"

#include "client/core/app_error.hpp"
#include "client/documents/services.hpp"
#include "client/masterdata/customers.hpp"
#include "client/output/paper.hpp"
#include "client/shell/layout.hpp"
#include "client/shell/pages.hpp"

namespace nimbora::output {

namespace {

using namespace web::html;

// Address of the customer and number of the related document, when they can be found.
PaperExtras extrasFor(RequestContext& ctx, const documents::Document& doc) {
  PaperExtras extras;
  try {
    if (!doc.customerId.empty()) {
      const auto customer = ctx.core.services().get<customers::CustomerService>().get(ctx.core, doc.customerId);
      extras.customerAddress = joinAddress(customer.address, customer.city);
    }
  } catch (const core::AppError&) {
    // A final consumer or a removed customer: no address.
  }
  try {
    if (doc.relatedTo && !doc.relatedTo->empty())
      extras.relatedNumber =
          ctx.core.services().get<documents::DocumentService>().get(ctx.core, *doc.relatedTo).fullNumber;
  } catch (const core::AppError&) {
  }
  return extras;
}

web::Response paperPage(RequestContext& ctx) {
  const nlohmann::json* tenant = ctx.tenant();
  if (!tenant) return shell::notFoundInLayout(ctx);
  auto& service = ctx.core.services().get<documents::DocumentService>();
  const documents::Document doc = service.get(ctx.core, ctx.req.param("id"));
  PaperOptions options;
  options.deployment = &ctx.settings();
  // ?layout= and ?lang= show the page in another design or language without saving anything.
  if (const std::string layout = ctx.req.queryParam("layout"); !layout.empty()) options.layout = layoutFromCode(layout);
  if (const std::string lang = ctx.req.queryParam("lang"); !lang.empty()) options.language = documents::languageFromCode(lang);
  const PaperValues values = derivePaper(*tenant, toPaperData(doc, extrasFor(ctx, doc)), options);
  const bool receipt = values.layout == PaperLayout::receipt80;

  Node bar = div().cls("paper-view__bar no-print");
  bar.add(a("/documentos/" + web::percentEncode(doc.id)).cls("btn btn--ghost")("Voltar ao documento"));
  bar.add(button("Imprimir").cls("btn btn--primary").attr("type", "button").attr("data-paper-print", "1"));
  Node body = main().cls("paper-view")(
      std::move(bar), div().cls(receipt ? "paper-view__page paper-view__page--receipt80" : "paper-view__page")(
                          renderPaper(values)));
  PageMeta meta;
  meta.title = values.typeLabel + " " + values.fullNumber;
  meta.robots = "noindex, nofollow";
  return page(ctx, meta, std::move(body));
}

}  // namespace

void install(FeatureSetup& setup) { (void)setup; }

void registerRoutes(AppRouter& router) {
  router.get("/documentos/:id/papel", shell::guarded({"invoicing", ""}, paperPage));
}

}  // namespace nimbora::output
