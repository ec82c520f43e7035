#pragma once
#include "client/store/setup.hpp"

namespace nimbora::suppliers {

// The suppliers table, the supplier service and the demo companies' sample suppliers.
void install(store::Setup& setup);

}  // namespace nimbora::suppliers
