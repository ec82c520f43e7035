#pragma once
// How the documents area plugs into the application (client/app/features.cpp).
#include "client/shell/feature.hpp"

namespace nimbora::documents {

// Tables, the series and documents services, and the default series of seeded companies.
void install(FeatureSetup& setup);
void registerRoutes(AppRouter& router);

}  // namespace nimbora::documents
