#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::settings::ui {

// The settings screen's route table, its own sections and the places of later ones.
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::settings::ui
