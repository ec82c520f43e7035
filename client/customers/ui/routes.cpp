/*
 * Registers the palette's customer search and maps each customer route to its handler through
 * shell::guarded, under a screen of the invoicing module. Reading screens carry an empty
 * permission; the routes that create or change a customer need customersWrite.
 */
#include "client/customers/ui/routes.hpp"

#include "client/core/permissions.hpp"
#include "client/customers/ui/pages.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::customers::ui {

void install(shell::FeatureSetup& setup) {
  setup.registries.searchSources.push_back(customerSearch());

  using shell::guarded;
  const shell::Screen read{core::module::invoicing, ""};
  const shell::Screen write{core::module::invoicing, core::perm::customersWrite};
  auto& router = setup.router;
  router.get("/clientes", guarded(read, listPage));
  router.post("/clientes/novo", guarded(write, createPost));
  router.get("/clientes/novo-rapido", guarded(write, quickGet));
  router.post("/clientes/novo-rapido", guarded(write, quickPost));
  router.get("/clientes/nif-duplicado", guarded(read, duplicateNotice));
  // Export is a POST, yet it is guarded by the reading screen, not the writing one.
  router.post("/clientes/exportar", guarded(read, exportSelected));
  router.get("/clientes/:id", guarded(read, customerPage));
  router.post("/clientes/:id/editar", guarded(write, editPost));
}

}  // namespace nimbora::customers::ui
