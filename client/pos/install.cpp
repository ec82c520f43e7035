#include "client/pos/install.hpp"

namespace nimbora::pos {

void install(FeatureSetup& setup) { (void)setup; }
void registerRoutes(AppRouter& router) { (void)router; }

}  // namespace nimbora::pos
