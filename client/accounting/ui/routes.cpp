/*
 * Registers the accounting screen's addresses on the router, wrapping each handler in `guarded`
 * with a `Screen` that pairs a module with a permission. The page read uses an empty `Screen`. The
 * report export asks only for the accounting module. Every POST that changes data needs both the
 * module and `accountingPost`.
 */
#include "client/accounting/ui/routes.hpp"

#include "client/accounting/ui/pages.hpp"
#include "client/core/permissions.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::accounting::ui {

void install(shell::FeatureSetup& setup) {
  using shell::guarded;
  // The page itself says when the module is off.
  const shell::Screen read{"", ""};
  // One `Screen` shared by every posting route, so a change here changes the check for all seven
  // POSTs below.
  const shell::Screen post{core::module::accounting, core::perm::accountingPost};
  auto& router = setup.router;
  router.get("/contabilidade", guarded(read, accountingPage));
  // The module is required but the permission is empty, so any user with the module can download
  // the report files.
  router.get("/contabilidade/exportar", guarded({core::module::accounting, ""}, reportFile));
  router.post("/contabilidade/lancamentos", guarded(post, manualPost));
  router.post("/contabilidade/lancamentos/verificar", guarded(post, manualCheck));
  router.post("/contabilidade/lancamentos/formulario", guarded(post, manualForm));
  router.post("/contabilidade/lancamentos/eliminar", guarded(post, manualDelete));
  router.post("/contabilidade/contas", guarded(post, accountPost));
  router.post("/contabilidade/encerrar", guarded(post, closePost));
  router.post("/contabilidade/reabrir", guarded(post, reopenPost));
}

}  // namespace nimbora::accounting::ui
