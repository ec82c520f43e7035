#pragma once
#include "client/store/setup.hpp"

namespace nimbora::templates {

// The template service, over the tenant service (install after companies).
void install(store::Setup& setup);

}  // namespace nimbora::templates
