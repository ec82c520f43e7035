/*
 * Builds the paper view of a document for its page. It gathers what the document lacks: the
 * customer's address from the customer service and the number of its origin document from the
 * related list. It then hands both, with the deployment settings, to the shared paper renderer.
 */
#include "client/documents/ui/document_paper.hpp"

#include "client/core/app_error.hpp"
#include "client/customers/customers.hpp"
#include "client/output/paper.hpp"
#include "client/output/ui/paper_html.hpp"

namespace nimbora::documents::ui {

using namespace web::html;

Node documentPaper(shell::RequestContext& ctx, const documents::Document& doc, const std::vector<documents::Document>& related) {
  const auto* tenant = ctx.tenant();
  // Without a tenant the page gets an empty node in place of the paper.
  if (!tenant) return Node();
  output::PaperExtras extras;
  if (auto* customers = ctx.core.services().find<customers::CustomerService>(); customers && !doc.customerId.empty()) {
    try {
      const auto c = customers->get(ctx.core, doc.customerId);
      extras.customerAddress = output::joinAddress(c.address, c.city);
    } catch (const core::AppError& e) {
      // A customer removed since: the page prints without the address.
      if (e.code() != core::codes::notFound) throw;
    }
  }
  if (doc.relatedTo) {
    for (const auto& d : related)
      if (d.id == *doc.relatedTo) extras.relatedNumber = d.fullNumber;
  }
  output::PaperOptions options;
  options.deployment = &ctx.settings();
  return output::ui::documentPaper(*tenant, output::toPaperData(doc, extras), options);
}

}  // namespace nimbora::documents::ui
