/*
 * Supplies the "Produtos" group of the palette's global search: at most five catalogue matches,
 * each showing code and name, the price, and a link that opens that product's edit panel.
 */
#include "client/core/format.hpp"
#include "client/products/items.hpp"
#include "client/products/ui/pages.hpp"

namespace nimbora::products::ui {

namespace {

class ProductSearch : public shell::SearchSource {
 public:
  std::string group() const override { return "Produtos"; }
  size_t limit() const override { return 5; }
  std::vector<shell::SearchHit> search(shell::RequestContext& ctx, const std::string& text) const override {
    auto* service = ctx.core.services().find<ItemService>();
    // Gives no hits when the item service is not registered or no company is selected.
    if (!service || !ctx.core.companyOrNull()) return {};
    // Only the first page is asked for, sized by limit().
    auto found = service->page(ctx.core, text, std::nullopt, {.page = 0, .pageSize = static_cast<long>(limit())});
    std::vector<shell::SearchHit> hits;
    for (const auto& it : found.rows) {
      hits.push_back({it.code + "  " + it.name, core::formatMoney(it.price), "/produtos?editar=" + it.id});
    }
    return hits;
  }
};

}  // namespace

std::shared_ptr<const shell::SearchSource> productSearch() { return std::make_shared<ProductSearch>(); }

}  // namespace nimbora::products::ui
