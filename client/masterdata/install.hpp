#pragma once
// How customers, products and the demo data generator plug into the application
// (client/app/features.cpp).
#include "client/shell/feature.hpp"

namespace nimbora::customers {
void install(FeatureSetup& setup);
void registerRoutes(AppRouter& router);
}  // namespace nimbora::customers

namespace nimbora::items {
void install(FeatureSetup& setup);
void registerRoutes(AppRouter& router);
}  // namespace nimbora::items

namespace nimbora::demodata {
// Sets the demo store's company data seed (no routes).
void install(FeatureSetup& setup);
}  // namespace nimbora::demodata
