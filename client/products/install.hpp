#pragma once
#include "client/store/setup.hpp"

namespace nimbora::products {

// The items table, the product service and the similar-names suggestions.
void install(store::Setup& setup);

}  // namespace nimbora::products
