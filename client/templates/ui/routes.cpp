/*
 * Registers the template screens' addresses on the feature router, each handler wrapped by
 * shell::guarded with a screen requirement. The templates list and the preview fragment use
 * `read`, whose permission field is empty. The designer with its state and save posts, and the
 * use, duplicate and remove actions, use `manage`, which carries core::perm::settingsManage.
 */
#include "client/templates/ui/routes.hpp"

#include "client/core/permissions.hpp"
#include "client/shell/layout.hpp"
#include "client/templates/ui/pages.hpp"

namespace nimbora::templates::ui {

void install(shell::FeatureSetup& setup) {
  using shell::guarded;
  const shell::Screen read{"", ""};
  const shell::Screen manage{"", core::perm::settingsManage};
  auto& router = setup.router;
  router.get("/templates", guarded(read, templatesPage));
  // The designer is settings.manage's, like every "/templates/:id" address.
  router.get("/templates/novo", guarded(manage, designerNew));
  router.post("/templates/designer/estado", guarded(manage, designerState));
  router.post("/templates/designer/guardar", guarded(manage, designerSave));
  router.get("/templates/:id", guarded(manage, designerEdit));
  router.get("/templates/:id/previa", guarded(read, previewFragment));
  router.post("/templates/:id/usar", guarded(manage, activatePost));
  router.post("/templates/:id/duplicar", guarded(manage, duplicatePost));
  router.post("/templates/:id/eliminar", guarded(manage, removePost));
}

}  // namespace nimbora::templates::ui
