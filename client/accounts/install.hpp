#pragma once
#include "client/store/setup.hpp"

namespace nimbora::accounts {

// The two-factor table, the account service and two-factor authentication (demo forms) and, in
// demo mode, the seed of the demo users.
void install(store::Setup& setup);

}  // namespace nimbora::accounts
