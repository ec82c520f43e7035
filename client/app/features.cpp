#include "client/app/features.hpp"

#include "client/auth/install.hpp"
#include "client/companies/install.hpp"
#include "client/settings/install.hpp"
#include "client/documents/install.hpp"

namespace nimbora {

void installFeatures(FeatureSetup& setup) {
  companies::install(setup);
  auth::install(setup);
  settings_screen::install(setup);
  documents::install(setup);
}

void registerFeatureRoutes(AppRouter& router) {
  companies::registerRoutes(router);
  auth::registerRoutes(router);
  settings_screen::registerRoutes(router);
  documents::registerRoutes(router);
}

}  // namespace nimbora
