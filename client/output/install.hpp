#pragma once
// How the printed document plugs into the application (client/app/features.cpp).
#include "client/shell/feature.hpp"

namespace nimbora::output {
void install(FeatureSetup& setup);
void registerRoutes(AppRouter& router);
}  // namespace nimbora::output
