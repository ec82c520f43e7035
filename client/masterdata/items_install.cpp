#include <memory>
#include <mutex>

#include "client/core/format.hpp"
#include "client/masterdata/install.hpp"
#include "client/masterdata/items_local.hpp"
#include "client/masterdata/items_routes.hpp"
#include "client/shell/palette.hpp"

namespace nimbora::items {

namespace {

class ItemSearch : public shell::SearchSource {
 public:
  std::string group() const override { return "Produtos"; }
  size_t limit() const override { return 5; }
  std::vector<shell::SearchHit> search(RequestContext& ctx, const std::string& text) const override {
    auto* service = ctx.core.services().find<ItemService>();
    if (!service || !ctx.core.companyOrNull()) return {};
    auto found = service->page(ctx.core, text, std::nullopt, {.page = 0, .pageSize = static_cast<long>(limit())});
    std::vector<shell::SearchHit> hits;
    for (const auto& it : found.rows) {
      hits.push_back({it.code + "  " + it.name, core::formatMoney(it.price), "/produtos?editar=" + it.id});
    }
    return hits;
  }
};

}  // namespace

void install(FeatureSetup& setup) {
  setup.store.migrate(itemsSchema());
  // The remote forms come with the hosted backend; until then both modes use the store.
  setup.services.add<ItemService>(std::make_shared<LocalItemService>(setup.store, setup.demo));
  setup.services.add<SuggestionService>(std::make_shared<LocalSuggestionService>(setup.store, setup.demo));
}

void registerRoutes(AppRouter& router) {
  // Added with the routes, after documents and customers: the palette lists the groups in that
  // order. The registry is the process's: several Apps in one process (tests) add it once.
  static std::once_flag once;
  std::call_once(once, [] { shell::addSearchSource(std::make_shared<ItemSearch>()); });
  registerItemRoutes(router);
}

}  // namespace nimbora::items
