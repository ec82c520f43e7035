// The printed document's own route: one document's page alone, to look at and to print.
#include "client/output/ui/pages.hpp"

#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/documents/services.hpp"
#include "client/customers/customers.hpp"
#include "client/output/json_ld.hpp"
#include "client/output/pdf.hpp"
#include "client/output/ui/paper_html.hpp"
#include "client/shell/layout.hpp"
#include "client/shell/pages.hpp"

namespace nimbora::output::ui {

namespace {

using namespace web::html;

// Address of the customer and number of the related document, when they can be found.
PaperExtras extrasFor(shell::RequestContext& ctx, const documents::Document& doc) {
  PaperExtras extras;
  try {
    if (!doc.customerId.empty()) {
      const auto customer = ctx.core.services().get<customers::CustomerService>().get(ctx.core, doc.customerId);
      extras.customerAddress = joinAddress(customer.address, customer.city);
    }
  } catch (const core::AppError& e) {
    // A customer removed since: the page prints without the address.
    if (e.code() != core::codes::notFound) throw;
  }
  try {
    if (doc.relatedTo && !doc.relatedTo->empty())
      extras.relatedNumber =
          ctx.core.services().get<documents::DocumentService>().get(ctx.core, *doc.relatedTo).fullNumber;
  } catch (const core::AppError& e) {
    // A related draft deleted since: no number to print.
    if (e.code() != core::codes::notFound) throw;
  }
  return extras;
}

// The page alone on a grey desk, with a way back and the print button (hidden when printing).
web::Response paperAlone(shell::RequestContext& ctx, const PaperValues& values, std::string back, std::string backLabel,
                         std::string title) {
  const bool receipt = values.layout == PaperLayout::receipt80;
  Node bar = div().cls("paper-view__bar no-print");
  bar.add(a(std::move(back)).cls("btn btn--ghost")(std::move(backLabel)));
  bar.add(button("Imprimir").cls("btn btn--primary").attr("type", "button").attr("data-paper-print", "1"));
  Node body = main().cls("paper-view")(
      std::move(bar), div().cls(receipt ? "paper-view__page paper-view__page--receipt80" : "paper-view__page")(
                          renderPaper(values)));
  shell::PageMeta meta;
  meta.title = std::move(title);
  meta.robots = "noindex, nofollow";
  return shell::page(ctx, meta, std::move(body));
}

// ?layout= and ?lang= show the page in another design or language without saving anything.
PaperOptions optionsFrom(shell::RequestContext& ctx) {
  PaperOptions options;
  options.deployment = &ctx.settings();
  if (const std::string layout = ctx.req.queryParam("layout"); !layout.empty()) options.layout = layoutFromCode(layout);
  if (const std::string lang = ctx.req.queryParam("lang"); !lang.empty()) options.language = documents::languageFromCode(lang);
  return options;
}

}  // namespace

web::Response paperPage(shell::RequestContext& ctx) {
  const companies::Company* tenant = ctx.tenant();
  if (!tenant) return shell::notFoundInLayout(ctx);
  auto& service = ctx.core.services().get<documents::DocumentService>();
  const documents::Document doc = service.get(ctx.core, ctx.req.param("id"));
  const PaperValues values = derivePaper(*tenant, toPaperData(doc, extrasFor(ctx, doc)), optionsFrom(ctx));
  return paperAlone(ctx, values, "/documentos/" + web::percentEncode(doc.id), "Voltar ao documento",
                    values.typeLabel + " " + values.fullNumber);
}

web::Response pdfDownload(shell::RequestContext& ctx) {
  const companies::Company* tenant = ctx.tenant();
  if (!tenant) return shell::notFoundInLayout(ctx);
  auto& service = ctx.core.services().get<documents::DocumentService>();
  const documents::Document doc = service.get(ctx.core, ctx.req.param("id"));
  // A draft keeps its stamp and gets no QR code: the page's own rules, as on screen.
  const PaperValues values = derivePaper(*tenant, toPaperData(doc, extrasFor(ctx, doc)), optionsFrom(ctx));
  return web::Response::download(pdfFileName(doc.fullNumber), "application/pdf", renderPdf(values));
}

web::Response jsonLdDownload(shell::RequestContext& ctx) {
  const companies::Company* tenant = ctx.tenant();
  if (!tenant) return shell::notFoundInLayout(ctx);
  auto& service = ctx.core.services().get<documents::DocumentService>();
  const documents::Document doc = service.get(ctx.core, ctx.req.param("id"));
  const PaperExtras found = extrasFor(ctx, doc);
  JsonLdExtras extras;
  extras.customerAddress = found.customerAddress;
  const auto value = documentJsonLd(doc, *tenant, ctx.settings().publicSiteUrl, extras);
  return web::Response::download(jsonLdFileName(doc.fullNumber), "application/ld+json;charset=utf-8", value.dump(2));
}

namespace {

// The sample document the template previews show: discounts, an exempt line, withholding and a
// foreign currency, so every part of the page appears.
PaperData sampleDocument(const std::string& today) {
  auto line = [](const char* description, double qty, const char* unit, double price, double discount, double rate,
                 const char* exemption) {
    documents::DocumentLine l;
    l.description = description;
    l.quantity = qty;
    l.unit = unit;
    l.unitPrice = price;
    l.discountPct = discount;
    l.taxRate = rate;
    if (exemption) l.exemptionCode = exemption;
    return l;
  };
  PaperData d;
  d.type = documents::DocumentType::FT;
  d.fullNumber = "FT FT2601S1N/12";
  d.status = documents::DocumentStatus::pending;
  d.issueDate = today;
  d.dueDate = today;
  d.customerName = "Soluções Ngola, Lda.";
  d.customerNif = "5417000019";
  d.customerAddress = "Avenida 4 de Fevereiro, 82, Luanda";
  d.relatedNumber = "PP PP2601/7";
  d.currency = "USD";
  d.exchangeRate = 850;
  d.lines = {line("Consultoria de implementação do sistema", 12, "Hora", 18, 10, 14, nullptr),
             line("Licença anual de software de faturação", 1, "Un", 210, 0, 14, nullptr),
             line("Formação de utilizadores (2 sessões)", 2, "Un", 55, 5, 14, nullptr),
             line("Manual do utilizador impresso", 5, "Un", 3, 0, 0, "M10"),
             line("Deslocação e transporte", 1, "Un", 30, 0, 5, nullptr)};
  d.globalDiscountPct = 2;
  d.withholdingRate = 6.5;
  d.withholdingType = "II";
  d.notes = "Pagamento por transferência bancária até à data de vencimento.";
  d.hash = "kT3q";
  return d;
}

}  // namespace

web::Response samplePage(shell::RequestContext& ctx) {
  const companies::Company* tenant = ctx.tenant();
  if (!tenant) return shell::notFoundInLayout(ctx);
  const PaperValues values =
      derivePaper(*tenant, sampleDocument(core::angolaDate(ctx.core.clock().now())), optionsFrom(ctx));
  return paperAlone(ctx, values, "/templates", "Modelos de fatura", "Documento de exemplo");
}

}  // namespace nimbora::output::ui
