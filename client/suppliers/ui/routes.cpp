/*
 * Maps the three supplier addresses to their handlers through shell::guarded: the list and the
 * duplicate-NIF notice under the purchases module with no permission, and saving under the
 * purchases module with customers.write.
 */
#include "client/suppliers/ui/routes.hpp"

#include "client/core/permissions.hpp"
#include "client/shell/layout.hpp"
#include "client/suppliers/ui/suppliers_pages.hpp"

namespace nimbora::suppliers::ui {

void install(shell::FeatureSetup& setup) {
  using shell::guarded;
  const shell::Screen read{core::module::purchases, ""};
  const shell::Screen write{core::module::purchases, core::perm::customersWrite};
  auto& router = setup.router;
  router.get("/fornecedores", guarded(read, listPage));
  router.post("/fornecedores/guardar", guarded(write, savePost));
  router.get("/fornecedores/nif-duplicado", guarded(read, duplicateNotice));
}

}  // namespace nimbora::suppliers::ui
