#include "client/agt/ui/routes.hpp"

#include "client/agt/ui/pages.hpp"
#include "client/core/permissions.hpp"
#include "client/shell/layout.hpp"
#include "client/shell/settings_sections.hpp"

namespace nimbora::agt::ui {

void install(shell::FeatureSetup& setup) {
  using shell::guarded;
  const shell::Screen workspace{core::module::invoicing, core::perm::saftExport};
  const shell::Screen read{core::module::invoicing, ""};
  auto& router = setup.router;
  router.get("/agt", guarded(workspace, workspacePage));
  router.post("/agt/pre-validar", guarded(workspace, precheckPost));
  router.post("/agt/comunicar", guarded(workspace, submitPost));
  router.post("/agt/documentos/:id/repor", guarded(workspace, requeuePost));
  router.post("/agt/conferir", guarded(workspace, periodCheckPost));
  router.get("/agt/documento/:id", guarded(read, documentPanel));
  router.get("/agt/documento/:id/json", guarded(read, documentJson));
  router.post("/agt/documento/:id/consultar", guarded(read, consultPost));
  setup.registries.settingsSections.add(connectionSection());
}

}  // namespace nimbora::agt::ui
