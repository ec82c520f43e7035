#include "client/accounts/install.hpp"

#include "client/accounts/demo_users.hpp"
#include "client/accounts/local_auth_service.hpp"

namespace nimbora::accounts {

void install(store::Setup& setup) {
  setup.store.migrate(authSchema());
  // The remote forms come with the hosted backend; until then both modes use the store.
  setup.services.add<AuthService>(std::make_shared<LocalAuthService>(setup.store));
  setup.services.add<TwoFactor>(std::make_shared<LocalTwoFactor>(setup.store));
  if (setup.demo) {
    // After the companies' seed: memberships name the seeded companies.
    setup.demo->addSeed("users", [email = setup.deployment.demoAccountEmail](store::Db& db, core::TimePoint now) {
      seedDemoUsers(db, email, now);
    });
  }
}

}  // namespace nimbora::accounts
