#pragma once
#include "client/shell/feature.hpp"

namespace nimbora::auth {

// The account service and two-factor authentication (demo forms), the store's two-factor
// table, the session check of every request and the layout's watcher and banner.
void install(FeatureSetup& setup);
// Sign-in, sign-up, recovery, verification, the chooser, sign-out, invitations, session and
// security endpoints.
void registerRoutes(AppRouter& router);

}  // namespace nimbora::auth
