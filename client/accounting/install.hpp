#pragma once
#include "client/store/setup.hpp"

namespace nimbora::accounting {

// The ledger's tables, the accounting service and the hooks that post documents and purchases.
void install(store::Setup& setup);

}  // namespace nimbora::accounting
