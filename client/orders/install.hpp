#pragma once
#include "client/store/setup.hpp"

namespace nimbora::orders {

// The operations tables (deliverers, delivery services, orders) and their service.
void install(store::Setup& setup);

}  // namespace nimbora::orders
