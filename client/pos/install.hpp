#pragma once
// How the point of sale plugs into the application (client/app/features.cpp).
#include "client/shell/feature.hpp"

namespace nimbora::pos {
void install(FeatureSetup& setup);
void registerRoutes(AppRouter& router);
}  // namespace nimbora::pos
