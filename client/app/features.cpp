#include "client/app/features.hpp"

#include "client/auth/install.hpp"
#include "client/companies/install.hpp"
#include "client/settings/install.hpp"
#include "client/documents/install.hpp"
#include "client/invoicing/install.hpp"
#include "client/masterdata/install.hpp"
#include "client/output/install.hpp"
#include "client/pos/install.hpp"

namespace nimbora {

void installFeatures(FeatureSetup& setup) {
  companies::install(setup);
  auth::install(setup);
  settings_screen::install(setup);
  documents::install(setup);
  customers::install(setup);
  items::install(setup);
  demodata::install(setup);
  output::install(setup);
  invoicing::install(setup);
  pos::install(setup);
}

void registerFeatureRoutes(AppRouter& router) {
  companies::registerRoutes(router);
  auth::registerRoutes(router);
  settings_screen::registerRoutes(router);
  documents::registerRoutes(router);
  customers::registerRoutes(router);
  items::registerRoutes(router);
  output::registerRoutes(router);
  invoicing::registerRoutes(router);
  pos::registerRoutes(router);
}

}  // namespace nimbora
