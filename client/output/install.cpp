#include "client/output/install.hpp"

namespace nimbora::output {

void install(FeatureSetup& setup) { (void)setup; }
void registerRoutes(AppRouter& router) { (void)router; }

}  // namespace nimbora::output
