#pragma once
#include "client/store/setup.hpp"

namespace nimbora::recurring {

// The recurrences' tables and their service.
void install(store::Setup& setup);

}  // namespace nimbora::recurring
