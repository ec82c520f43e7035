/*
 * Wires the account area into the shell. enforceSession is added to the request hooks, and two
 * banner producers are added to the layout: the session watcher and the e-mail verification
 * banner. Each account path is then bound to its handler, with GET for pages and POST for form and
 * htmx actions.
 */
#include "client/accounts/ui/routes.hpp"

#include "client/accounts/ui/pages.hpp"
#include "client/accounts/ui/session_guard.hpp"

namespace nimbora::accounts::ui {

void install(shell::FeatureSetup& setup) {
  auto& r = setup.registries;
  r.requestHooks.push_back(enforceSession);
  r.banners.push_back(sessionWatcher);
  // The lambda is needed because verificationBanner takes a second argument. Passing an empty demo
  // token means the layout's banner never shows the demonstration link.
  r.banners.push_back([](shell::RequestContext& ctx) { return verificationBanner(ctx, {}); });

  auto& router = setup.router;
  router.get("/login", loginPage);
  router.post("/login", loginPost);
  router.post("/login/codigo", codePost);
  router.post("/login/voltar", backPost);

  router.get("/registo", registerPage);
  router.post("/registo", registerPost);
  router.post("/registo/forca", strengthPost);

  router.get("/recuperar", recoverPage);
  router.post("/recuperar", recoverPost);
  router.get("/redefinir", resetPage);
  router.post("/redefinir", resetPost);
  router.post("/redefinir/verificar", resetCheck);
  router.get("/verificar-email", verifyPage);
  router.post("/verificar-email", verifyPost);

  router.post("/sessao/atividade", activityPost);
  router.post("/sessao/terminar", endPost);
  router.post("/conta/reenviar-verificacao", resendPost);
  router.post("/conta/verificado", verifiedPost);

  router.post("/conta/2fa/iniciar", beginPost);
  router.post("/conta/2fa/confirmar", confirmPost);
  router.post("/conta/2fa/cancelar", cancelPost);
  router.post("/conta/2fa/desativar", disablePost);
  router.post("/conta/terminar-todas", everywherePost);
}

}  // namespace nimbora::accounts::ui
