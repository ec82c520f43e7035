/*
 * Customers add no services or routes yet; both calls do nothing.
 */
#include "client/masterdata/install.hpp"

namespace nimbora::customers {

void install(FeatureSetup& setup) { (void)setup; }
void registerRoutes(AppRouter& router) { (void)router; }

}  // namespace nimbora::customers
