/*
 * Registers the SAF-T routes, each wrapped by guarded with a screen. The page and its two
 * fragments use a screen naming only the module. Generating, following progress and downloading
 * use one that also names the export permission.
 */
#include "client/saft/ui/routes.hpp"

#include "client/core/permissions.hpp"
#include "client/saft/ui/pages.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::saft::ui {

void install(shell::FeatureSetup& setup) {
  using shell::guarded;
  const shell::Screen read{core::module::saft, ""};
  const shell::Screen exportFile{core::module::saft, core::perm::saftExport};
  auto& router = setup.router;
  router.get("/saft", guarded(read, saftPage));
  router.get("/saft/formulario", guarded(read, parametersFragment));
  router.get("/saft/validacao", guarded(read, checksFragment));
  router.post("/saft/gerar", guarded(exportFile, generate));
  router.get("/saft/progresso/:id", guarded(exportFile, progress));
  router.get("/saft/ficheiros/:id", guarded(exportFile, download));
}

}  // namespace nimbora::saft::ui
