#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::assistant::ui {

// The top bar's assistant button and panel, its requests, and the settings section "Assistente".
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::assistant::ui
