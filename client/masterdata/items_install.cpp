#include "client/masterdata/install.hpp"

namespace nimbora::items {

void install(FeatureSetup& setup) { (void)setup; }
void registerRoutes(AppRouter& router) { (void)router; }

}  // namespace nimbora::items
