#include "client/app/routes.hpp"

#include "client/shell/routes.hpp"

namespace nimbora {

void registerRoutes(AppRouter& router) {
  // Features register here, before the shell's placeholders.
  registerShellRoutes(router);
}

}  // namespace nimbora
