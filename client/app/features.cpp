/*
 * Wires every area into the application in two passes. First each domain installs its tables,
 * services and hooks into store::Setup, then each screen area adds routes and registry entries to
 * FeatureSetup. Order carries meaning: request hooks run in registration order, the palette lists
 * search groups in screen-install order, and the shell's routes come last so the first-match
 * router lets areas take precedence. In local mode a demo-seeding request hook slots in right
 * after the session check.
 */
#include "client/app/features.hpp"

#include "client/accounting/install.hpp"
#include "client/accounting/ui/routes.hpp"
#include "client/accounts/install.hpp"
#include "client/agt/install.hpp"
#include "client/agt/ui/routes.hpp"
#include "client/accounts/ui/routes.hpp"
#include "client/companies/install.hpp"
#include "client/companies/ui/routes.hpp"
#include "client/customers/install.hpp"
#include "client/customers/ui/routes.hpp"
#include "client/dashboard/install.hpp"
#include "client/dashboard/ui/routes.hpp"
#include "client/notifications/install.hpp"
#include "client/notifications/ui/routes.hpp"
#include "client/assistant/install.hpp"
#include "client/assistant/ui/routes.hpp"
#include "client/demodata/install.hpp"
#include "client/documents/install.hpp"
#include "client/documents/ui/routes.hpp"
#include "client/import/install.hpp"
#include "client/import/ui/routes.hpp"
#include "client/orders/install.hpp"
#include "client/orders/ui/routes.hpp"
#include "client/output/ui/routes.hpp"
#include "client/pos/install.hpp"
#include "client/pos/ui/routes.hpp"
#include "client/products/install.hpp"
#include "client/products/ui/routes.hpp"
#include "client/purchases/install.hpp"
#include "client/purchases/ui/routes.hpp"
#include "client/saft/install.hpp"
#include "client/saft/ui/routes.hpp"
#include "client/recurring/install.hpp"
#include "client/recurring/ui/routes.hpp"
#include "client/settings/ui/routes.hpp"
#include "client/shell/routes.hpp"
#include "client/stock/install.hpp"
#include "client/stock/ui/routes.hpp"
#include "client/suppliers/install.hpp"
#include "client/suppliers/ui/routes.hpp"
#include "client/templates/install.hpp"
#include "client/templates/ui/routes.hpp"

namespace nimbora::app {

namespace {

// A demo company's data set exists before any screen or search reads it, whichever service
// reads first. After the first time this is one lookup in the demo store's seeded set.
shell::RequestHook seedChosenCompany(store::DemoStore& demo) {
  // Captures the demo store by reference, so the DemoStore must outlive the registries that hold
  // this hook.
  return [&demo](shell::RequestContext& ctx) -> std::optional<web::Response> {
    // Without a session or a chosen company there is nothing to seed, and the request goes on to
    // the next hook and the route.
    if (!ctx.core.session()) return std::nullopt;
    const auto company = ctx.core.companyOrNull();
    if (!company) return std::nullopt;
    try {
      // Seeds with the request's current time. A failure is only logged, so a broken seed never
      // blocks the page.
      demo.ensureCompanyData(*company, ctx.core.now());
    } catch (const std::exception& e) {
      // The screen still opens (empty, or with the company's own refusal); the next request tries again.
      demo.store().log("dados de demonstração de " + *company + " por gerar: " + e.what());
    }
    // Always declines to answer, so the hook never ends a request early.
    return std::nullopt;
  };
}

}  // namespace

// Domains go first so that their services exist before any screen area registers routes that use
// them.
void installFeatures(store::Setup& domain, shell::FeatureSetup& screens) {
  companies::install(domain);
  templates::install(domain);
  accounts::install(domain);
  documents::install(domain);
  customers::install(domain);
  products::install(domain);
  suppliers::install(domain);
  stock::install(domain);
  purchases::install(domain);
  pos::install(domain);
  demodata::install(domain);
  nimbora::import::install(domain);
  saft::install(domain);
  recurring::install(domain);
  orders::install(domain);
  dashboard::install(domain);
  notifications::install(domain);
  assistant::install(domain);
  accounting::install(domain);
  agt::install(domain);

  // Hooks run in this order on every request: the session check first.
  accounts::ui::install(screens);
  // Registered right after accounts::ui, so the session check runs before it. Only local mode has
  // a demo store.
  if (domain.demo) screens.registries.requestHooks.push_back(seedChosenCompany(*domain.demo));
  companies::ui::install(screens);
  settings::ui::install(screens);
  output::ui::install(screens);
  templates::ui::install(screens);
  // The palette lists its search groups in this order: documents, customers, products.
  documents::ui::install(screens);
  customers::ui::install(screens);
  products::ui::install(screens);
  suppliers::ui::install(screens);
  stock::ui::install(screens);
  purchases::ui::install(screens);
  pos::ui::install(screens);
  nimbora::import::ui::install(screens);
  saft::ui::install(screens);
  recurring::ui::install(screens);
  orders::ui::install(screens);
  dashboard::ui::install(screens);
  notifications::ui::install(screens);
  assistant::ui::install(screens);
  accounting::ui::install(screens);
  agt::ui::install(screens);
  // Last, so shell routes serve only paths no area claimed.
  shell::registerShellRoutes(screens.router);
}

}  // namespace nimbora::app
