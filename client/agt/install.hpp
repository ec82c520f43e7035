#pragma once
#include "client/store/setup.hpp"

namespace nimbora::agt {

// The requests table and the communications service (the local form: simulated communication).
void install(store::Setup& setup);

}  // namespace nimbora::agt
