/*
 * Registers the product screens: adds the palette's product search and maps the list GET and the
 * form's three POSTs to their handlers. Each is guarded by the invoicing module, and the POSTs
 * also need the items-write permission.
 */
#include "client/products/ui/routes.hpp"

#include "client/core/permissions.hpp"
#include "client/products/ui/pages.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::products::ui {

void install(shell::FeatureSetup& setup) {
  setup.registries.searchSources.push_back(productSearch());

  using shell::guarded;
  const shell::Screen read{core::module::invoicing, ""};
  const shell::Screen write{core::module::invoicing, core::perm::itemsWrite};
  auto& router = setup.router;
  router.get("/produtos", guarded(read, listPage));
  router.post("/produtos/formulario", guarded(write, formRefresh));
  router.post("/produtos/sugestao", guarded(write, suggestion));
  router.post("/produtos/guardar", guarded(write, save));
}

}  // namespace nimbora::products::ui
