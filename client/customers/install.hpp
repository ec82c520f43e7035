#pragma once
#include "client/store/setup.hpp"

namespace nimbora::customers {

// The customers table, the customer service and what a document copies from its customer.
void install(store::Setup& setup);

}  // namespace nimbora::customers
