/*
 * Binds the till's paths to its screen handlers: GETs for the page, the close form, the totals and
 * the slip, and POSTs for opening, closing and finishing a sale. All seven routes share one guard
 * on the invoicing module.
 */
#include "client/pos/ui/routes.hpp"

#include "client/core/permissions.hpp"
#include "client/pos/ui/screen.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::pos::ui {

void install(shell::FeatureSetup& setup) {
  using shell::guarded;
  const shell::Screen screen{core::module::invoicing, ""};
  auto& router = setup.router;
  router.get("/vendas", guarded(screen, posPage));
  router.post("/vendas/abrir", guarded(screen, openTill));
  router.get("/vendas/fechar", guarded(screen, closeForm));
  router.post("/vendas/fechar", guarded(screen, closeTill));
  router.get("/vendas/totais", guarded(screen, totals));
  router.post("/vendas/concluir", guarded(screen, finishSale));
  router.get("/vendas/talao/:id", guarded(screen, slipPage));
}

}  // namespace nimbora::pos::ui
