#pragma once
#include "client/store/setup.hpp"

namespace nimbora::saft {

// The ledger source of the accounting kinds: none until the accounting area registers its own.
void install(store::Setup& setup);

}  // namespace nimbora::saft
