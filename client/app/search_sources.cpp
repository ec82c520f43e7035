/*
 * Adds a document search to the command palette's process-wide source registry, once per process.
 * Each search asks DocumentService for the first page of documents matching the typed text, with
 * limit() as the page size. It turns each row into a hit of number and customer, formatted total,
 * and the document's link.
 */
#include "client/app/search_sources.hpp"

#include <memory>
#include <mutex>

#include "client/core/format.hpp"
#include "client/documents/services.hpp"
#include "client/shell/palette.hpp"

namespace nimbora {

namespace {

class DocumentSearch : public shell::SearchSource {
 public:
  std::string group() const override { return "Documentos"; }
  size_t limit() const override { return 5; }
  std::vector<shell::SearchHit> search(RequestContext& ctx, const std::string& text) const override {
    auto* service = ctx.core.services().find<documents::DocumentService>();
    // Without the documents service or a current company there is nothing to search, so the result
    // is no hits.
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

void installSearchSources() {
  // The registry is process-wide and several Apps (tests) may start in one process.
  static std::once_flag once;
  std::call_once(once, [] { shell::addSearchSource(std::make_shared<DocumentSearch>()); });
}

}  // namespace nimbora
