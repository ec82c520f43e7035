#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::companies::ui {

// The company chooser's and the invitation page's route table.
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::companies::ui
