#pragma once
#include "client/store/setup.hpp"

namespace nimbora::purchases {

// The `purchases` table and the purchase service.
void install(store::Setup& setup);

}  // namespace nimbora::purchases
