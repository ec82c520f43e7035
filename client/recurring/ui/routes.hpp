#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::recurring::ui {

// The routes of the "Recorrentes" tab and the recurrence dialog.
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::recurring::ui
