#include "client/masterdata/install.hpp"

namespace nimbora::demodata {

void install(FeatureSetup& setup) { (void)setup; }

}  // namespace nimbora::demodata
