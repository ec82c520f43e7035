#include "client/dashboard/ui/routes.hpp"

#include "client/core/permissions.hpp"
#include "client/dashboard/ui/pages.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::dashboard::ui {

void install(shell::FeatureSetup& setup) {
  using shell::guarded;
  const shell::Screen read{"", ""};
  auto& router = setup.router;
  router.get("/", guarded(read, dashboardPage));
  router.get("/painel/atencao", guarded(read, attentionFragment));
  router.get("/painel/vendas", guarded(read, salesFragment));
}

}  // namespace nimbora::dashboard::ui
