/*
 * Registers the inventory routes on the shell router, each wrapped by shell::guarded with a screen
 * naming the module and permission it needs; writes need both the inventory module and itemsWrite.
 */
#include "client/stock/ui/routes.hpp"

#include "client/core/permissions.hpp"
#include "client/shell/layout.hpp"
#include "client/stock/ui/stock_pages.hpp"

namespace nimbora::stock::ui {

void install(shell::FeatureSetup& setup) {
  using shell::guarded;
  // The page itself says when the module is off.
  const shell::Screen read{"", ""};
  const shell::Screen write{core::module::inventory, core::perm::itemsWrite};
  auto& router = setup.router;
  router.get("/inventario", guarded(read, inventoryPage));
  router.post("/inventario/ajustar", guarded(write, adjustPost));
  router.get("/inventario/entrada", guarded(write, entryDialogPage));
  router.post("/inventario/entrada", guarded(write, entryPost));
  // The annual file needs only the module.
  router.get("/inventario/anual", guarded({core::module::inventory, ""}, inventoryFile));
}

}  // namespace nimbora::stock::ui
