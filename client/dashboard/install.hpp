#pragma once
#include "client/store/setup.hpp"

namespace nimbora::dashboard {

// The dashboard's index and its service.
void install(store::Setup& setup);

}  // namespace nimbora::dashboard
