/*
 * Builds the whole route table by delegating to the feature and shell registrars, with the
 * vocabulary page added between them.
 */
#include "client/app/routes.hpp"

#include "client/app/features.hpp"
#include "client/app/vocabulary_page.hpp"
#include "client/shell/routes.hpp"

namespace nimbora {

void registerRoutes(AppRouter& router) {
  registerFeatureRoutes(router);
  router.get("/vocabulario", vocabularyPage);
  registerShellRoutes(router);
}

}  // namespace nimbora
