/*
 * Offers documents to the shell's search. When a document service is registered and a company is
 * chosen, it asks that service for the first page of documents matching the typed text, with the
 * page sized by limit(). Each row becomes a hit of number and customer name, formatted total, and
 * the document's page address.
 */
#include <memory>

#include "client/core/format.hpp"
#include "client/documents/services.hpp"
#include "client/documents/ui/pages.hpp"

namespace nimbora::documents::ui {

namespace {

class DocumentSearch : public shell::SearchSource {
 public:
  std::string group() const override { return "Documentos"; }
  size_t limit() const override { return 5; }
  std::vector<shell::SearchHit> search(shell::RequestContext& ctx, const std::string& text) const override {
    auto* service = ctx.core.services().find<documents::DocumentService>();
    if (!service || !ctx.core.companyOrNull()) return {};
    documents::DocumentFilter filter;
    filter.query = text;
    auto found = service->page(ctx.core, filter, {.page = 0, .pageSize = static_cast<long>(limit())});
    std::vector<shell::SearchHit> hits;
    for (const auto& d : found.rows) {
      hits.push_back({d.fullNumber + "  " + d.customerName, core::formatMoney(d.total, d.currency), "/documentos/" + d.id});
    }
    return hits;
  }
};

}  // namespace

std::shared_ptr<const shell::SearchSource> documentSearch() { return std::make_shared<DocumentSearch>(); }

}  // namespace nimbora::documents::ui
