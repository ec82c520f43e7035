#pragma once
#include "client/shell/feature.hpp"

namespace nimbora::companies {

// The tenant service (also the shell's company directory) and the invitation service.
void install(FeatureSetup& setup);
void registerRoutes(AppRouter& router);

}  // namespace nimbora::companies
