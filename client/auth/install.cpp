#include "client/auth/install.hpp"

#include <mutex>

#include "client/auth/local_auth_service.hpp"
#include "client/auth/routes.hpp"
#include "client/auth/session_control.hpp"
#include "client/shell/layout.hpp"
#include "client/shell/request_hooks.hpp"

namespace nimbora::auth {

void install(FeatureSetup& setup) {
  // The remote forms come with the hosted backend; until then both modes use the store.
  setup.store.migrate(authSchema());
  setup.services.add<AuthService>(std::make_shared<LocalAuthService>(setup.store));
  setup.services.add<TwoFactor>(std::make_shared<LocalTwoFactor>(setup.store));
  // The shell's lists are the process's: several Apps in one process (tests) add them once.
  static std::once_flag once;
  std::call_once(once, [] {
    shell::addRequestHook(enforceSession);
    shell::addLayoutBanner(sessionWatcher);
    shell::addLayoutBanner([](RequestContext& ctx) { return verificationBanner(ctx, {}); });
  });
}

void registerRoutes(AppRouter& router) {
  registerLoginRoutes(router);
  registerSignupRoutes(router);
  registerRecoveryRoutes(router);
  registerCompanyRoutes(router);
  registerSessionRoutes(router);
  registerSecurityRoutes(router);
}

}  // namespace nimbora::auth
