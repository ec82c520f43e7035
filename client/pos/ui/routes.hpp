#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::pos::ui {

// The till's route table.
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::pos::ui
