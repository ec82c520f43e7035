#include "client/purchases/ui/routes.hpp"

#include "client/core/permissions.hpp"
#include "client/purchases/ui/transactions_page.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::purchases::ui {

void install(shell::FeatureSetup& setup) {
  setup.router.get("/transacoes", shell::guarded({core::module::invoicing, ""}, transactionsPage));
}

}  // namespace nimbora::purchases::ui
