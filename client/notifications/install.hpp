#pragma once
#include "client/store/setup.hpp"

namespace nimbora::notifications {

// The notifications table and its service.
void install(store::Setup& setup);

}  // namespace nimbora::notifications
