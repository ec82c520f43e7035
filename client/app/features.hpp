#pragma once
#include "client/shell/feature.hpp"

namespace nimbora {

// Every feature's services, migrations and seed hooks, in dependency order.
void installFeatures(FeatureSetup& setup);
// Every feature's routes (before the shell's placeholders).
void registerFeatureRoutes(AppRouter& router);

}  // namespace nimbora
