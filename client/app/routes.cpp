#include "client/app/routes.hpp"

#include "client/app/features.hpp"
#include "client/shell/routes.hpp"

namespace nimbora {

void registerRoutes(AppRouter& router) {
  registerFeatureRoutes(router);
  registerShellRoutes(router);
}

}  // namespace nimbora
