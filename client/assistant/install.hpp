#pragma once
#include "client/store/setup.hpp"

namespace nimbora::assistant {

// The assistant's tables and its service.
void install(store::Setup& setup);

}  // namespace nimbora::assistant
