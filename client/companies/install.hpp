#pragma once
#include "client/store/setup.hpp"

namespace nimbora::companies {

// The company events, the tenant service (also the shell's company directory), the invitation
// service and, in demo mode, the seed of the demo companies.
void install(store::Setup& setup);

}  // namespace nimbora::companies
