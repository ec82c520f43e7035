#pragma once
#include "client/store/setup.hpp"

namespace nimbora::pos {

// The till's tables and the cash-session and sale services.
void install(store::Setup& setup);

}  // namespace nimbora::pos
