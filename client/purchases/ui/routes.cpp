/*
 * Wires the purchases screen and the received-payments list into the router, each GET or POST path
 * going to its handler wrapped in shell::guarded with a module screen. All purchases paths share
 * one read screen, so who may register, pay or void is decided further in, while /transacoes is
 * guarded by the invoicing module.
 */
#include "client/purchases/ui/routes.hpp"

#include "client/core/permissions.hpp"
#include "client/purchases/ui/purchases_page.hpp"
#include "client/purchases/ui/transactions_page.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::purchases::ui {

void install(shell::FeatureSetup& setup) {
  const shell::Screen read{core::module::purchases, ""};
  setup.router.get("/compras", shell::guarded(read, purchasesPage));
  // The service checks who may register (products or documents writers).
  setup.router.post("/compras/registar", shell::guarded(read, registerPost));
  setup.router.post("/compras/pagar", shell::guarded(read, payPost));
  setup.router.post("/compras/anular", shell::guarded(read, voidPost));
  setup.router.post("/compras/agt/ler", shell::guarded(read, receivedSyncPost));
  setup.router.get("/compras/servicos-estrangeiro", shell::guarded(read, foreignServicesFile));
  // Payments received are invoicing documents, hence the other module despite living here.
  setup.router.get("/transacoes", shell::guarded({core::module::invoicing, ""}, transactionsPage));
}

}  // namespace nimbora::purchases::ui
