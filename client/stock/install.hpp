#pragma once
#include "client/store/setup.hpp"

namespace nimbora::stock {

// The movements table, the stock service and the documents' stock hook.
void install(store::Setup& setup);

}  // namespace nimbora::stock
