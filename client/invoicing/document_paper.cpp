#include "client/invoicing/document_paper.hpp"

#include "client/core/format.hpp"
#include "client/documents/rules.hpp"

namespace nimbora::invoicing {

using namespace web::html;

// Until the printed page is in place, a box of the paper's width with what identifies the
// document.
Node documentPaper(RequestContext& ctx, const documents::Document& doc, const std::vector<documents::Document>& related) {
  (void)ctx;
  (void)related;
  return div().cls("doc-paper doc-paper--a4").attr("data-paper-width", "794")(
      div().cls("doc-paper__placeholder")(
          p(std::string(documents::typeLabel(documents::Language::pt, doc.type))).cls("muted small"),
          h2(doc.fullNumber), p(core::consumerName(doc.customerName)),
          p(core::formatMoney(doc.total, doc.currency)).cls("tabular")));
}

}  // namespace nimbora::invoicing
