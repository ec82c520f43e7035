#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::accounting::ui {

// The accounting screen's routes.
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::accounting::ui
