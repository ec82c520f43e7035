/*
 * Registers the recurring-document routes on the feature's router, wrapping each handler with
 * `guarded` and one of two Screens of the invoicing module.
 */
#include "client/recurring/ui/routes.hpp"

#include "client/core/permissions.hpp"
#include "client/recurring/ui/pages.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::recurring::ui {

void install(shell::FeatureSetup& setup) {
  using shell::guarded;
  // The list is the only route that uses `view`, with an empty permission; every other route uses
  // `manage`, which also names the documentsVoid permission, and this includes the GET routes that
  // only open dialogs.
  const shell::Screen view{core::module::invoicing, ""};
  const shell::Screen manage{core::module::invoicing, core::perm::documentsVoid};
  auto& router = setup.router;
  router.get("/recorrentes/lista", guarded(view, recurringList));
  router.get("/recorrentes/novo", guarded(manage, recurringNewDialog));
  router.post("/recorrentes", guarded(manage, recurringCreate));
  router.get("/recorrentes/:id/editar", guarded(manage, recurringEditDialog));
  router.post("/recorrentes/:id", guarded(manage, recurringUpdate));
  router.post("/recorrentes/:id/emitir", guarded(manage, recurringRun));
  router.post("/recorrentes/:id/ativa", guarded(manage, recurringToggle));
  router.post("/recorrentes/:id/apagar", guarded(manage, recurringDelete));
}

}  // namespace nimbora::recurring::ui
