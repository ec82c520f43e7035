// The public page of a shared document ("/f/:token") and its PDF ("/f/:token/pdf"): no account,
// no layout, nothing of the company but the document and its contact data. An unknown, revoked
// or malformed token, or a draft, gets "Documento indisponível" with status 404.
#include "client/core/format.hpp"
#include "client/documents/links.hpp"
#include "client/documents/types.hpp"
#include "client/documents/ui/pages.hpp"
#include "client/output/json_ld.hpp"
#include "client/output/paper.hpp"
#include "client/output/pdf.hpp"
#include "client/output/ui/paper_html.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/pages.hpp"
#include "client/web/http.hpp"

namespace nimbora::documents::ui {

using namespace web::html;

namespace {

// The same value feeds the page's robots meta tag (through .robots) and the X-Robots-Tag header,
// so every answer here, including the 404, says noindex, nofollow and noarchive.
constexpr const char* kRobots = "noindex, nofollow, noarchive";

// Search engines are told twice: in the page and in the answer, which also covers the PDF.
web::Response unindexed(web::Response r) {
  // Takes and returns the response by value, so each handler can wrap the response it builds in
  // one expression.
  r.header("X-Robots-Tag", kRobots);
  return r;
}

// The single answer for every link that can't be opened. It uses shell::page with the light theme
// and passes status 404 as the last argument.
web::Response unavailable(shell::RequestContext& ctx) {
  Node body = main().cls("page page--center public-doc public-doc--missing").id("conteudo")(
      div().cls("empty-state")(shell::icon("file-x"), h1("Documento indisponível"),
                               p("Este link não existe ou foi desativado pela empresa que o enviou. Peça-lhe um novo link.")));
  return unindexed(
      shell::page(ctx, {.title = "Documento indisponível · Nimbora+", .robots = kRobots, .theme = "light"}, std::move(body), 404));
}

// Returns nullopt when no DocumentLinkService is registered, so such a deployment answers every
// token as unavailable. countView is true only from the HTML page.
std::optional<PublicDocument> openLink(shell::RequestContext& ctx, bool countView) {
  auto* links = ctx.core.services().find<DocumentLinkService>();
  if (!links) return std::nullopt;
  return links->open(ctx.core, ctx.req.param("token"), countView);
}

// Both handlers build the paper here. The on-screen paper and the downloaded PDF therefore come
// from the same values, with the shared customer address and related number added as extras.
output::PaperValues paperOf(shell::RequestContext& ctx, const PublicDocument& shared) {
  output::PaperExtras extras;
  extras.customerAddress = shared.customerAddress;
  extras.relatedNumber = shared.relatedNumber;
  output::PaperOptions options;
  options.deployment = &ctx.settings();
  return output::derivePaper(shared.tenant, output::toPaperData(shared.document, extras), options);
}

// Adds only the fields that are set. Address and city are joined with ", " only when both are
// non-empty: "Rua A" and "Cidade" give "Rua A, Cidade", and a city alone gives "Cidade".
Node contacts(const companies::Company& company) {
  const auto& id = company.identity;
  Node list = ul().cls("public-doc__contacts");
  std::string place = id.address;
  if (!id.city.empty()) place += (place.empty() ? "" : ", ") + id.city;
  if (!place.empty()) list.add(li(place));
  if (!id.phone.empty()) list.add(li()(a("tel:" + id.phone)(text(id.phone))));
  if (!id.email.empty()) list.add(li()(a("mailto:" + id.email)(text(id.email))));
  if (id.website && !id.website->empty()) {
    const std::string& site = *id.website;
    const bool web = site.rfind("https://", 0) == 0 || site.rfind("http://", 0) == 0;
    list.add(li()(web ? a(site).attr("rel", "noopener noreferrer").attr("target", "_blank")(text(site)) : text(site)));
  }
  return list;
}

}  // namespace

web::Response publicDocumentPage(shell::RequestContext& ctx) {
  const auto shared = openLink(ctx, true);
  if (!shared) return unavailable(ctx);
  const auto& doc = shared->document;
  const auto& company = shared->tenant;
  // Falls back to the legal name when the trade name is empty.
  const std::string trade = company.identity.tradeName.empty() ? company.identity.legalName : company.identity.tradeName;
  const output::PaperValues values = paperOf(ctx, *shared);
  // The receipt80 layout gets its own page class for the narrow receipt format.
  const bool receipt = values.layout == companies::PaperLayout::receipt80;
  // Reuses the token exactly as given in the path, so the link reaches publicDocumentPdf for the
  // same share link.
  const std::string pdfUrl = "/f/" + ctx.req.param("token") + "/pdf";

  Node bar = div().cls("public-doc__bar no-print")(
      div().cls("public-doc__who")(strong(trade),
                                   span(std::string(typeLabel(Language::pt, doc.type)) + " " + doc.fullNumber + " · " +
                                        core::formatMoney(doc.total, doc.currency))
                                       .cls("muted small")),
      div().cls("actions")(
          button()(shell::icon("printer"), text("Imprimir")).cls("btn").attr("type", "button").attr("data-paper-print", "1"),
          a(pdfUrl).cls("btn btn--primary").attr("download", output::pdfFileName(doc.fullNumber))(shell::icon("download"),
                                                                                                  text("Descarregar PDF"))));
  Node body = main().cls("paper-view public-doc").id("conteudo")(
      std::move(bar),
      div().cls(receipt ? "paper-view__page paper-view__page--receipt80" : "paper-view__page")(output::ui::renderPaper(values)),
      footer().cls("public-doc__foot no-print")(
          contacts(company),
          p("Documento enviado por " + company.identity.legalName + " (NIF " + company.identity.nif +
            "). Emitido com Nimbora+.")
              .cls("small muted")));
  // The JSON-LD url is the share address from linkAddress, not this request's path. Its customer
  // address and related number are the ones printed on the paper.
  const std::string jsonLd =
      output::documentJsonLd(doc, company, ctx.settings().publicSiteUrl,
                             {.url = linkAddress(ctx, ctx.req.param("token")),
                              .customerAddress = shared->customerAddress, .relatedNumber = shared->relatedNumber})
          .dump();
  return unindexed(shell::page(
      ctx, {.title = doc.fullNumber + " · " + trade, .robots = kRobots, .theme = "light", .jsonLd = jsonLd}, std::move(body)));
}

web::Response publicDocumentPdf(shell::RequestContext& ctx) {
  // Downloading is part of the opening already counted: no second view.
  const auto shared = openLink(ctx, false);
  // A link revoked between opening the page and downloading gets the same 404 page, not a PDF.
  if (!shared) return unavailable(ctx);
  const output::PaperValues values = paperOf(ctx, *shared);
  // The file name comes from pdfFileName, as the page's download attribute does, so both downloads
  // are named alike.
  return unindexed(web::Response::download(output::pdfFileName(shared->document.fullNumber), "application/pdf",
                                           output::renderPdf(values)));
}

}  // namespace nimbora::documents::ui
