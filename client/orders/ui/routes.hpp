#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::orders::ui {

// The deliverers' routes and the settings section "Entregas".
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::orders::ui
