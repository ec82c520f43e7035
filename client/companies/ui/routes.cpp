/*
 * Registers the chooser, company selection, sign-out and invitation handlers with the feature's
 * router: two GET pages and two POST actions.
 */
#include "client/companies/ui/routes.hpp"

#include "client/companies/ui/pages.hpp"

namespace nimbora::companies::ui {

void install(shell::FeatureSetup& setup) {
  auto& router = setup.router;
  router.get("/empresas", chooserPage);
  router.post("/empresas/selecionar", selectPost);
  router.post("/sair", signOutPost);
  router.get("/convite/:token", invitationPage);
}

}  // namespace nimbora::companies::ui
