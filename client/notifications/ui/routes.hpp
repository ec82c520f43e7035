#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::notifications::ui {

// The bell in the top bar, its popover and "Marcar como lidas".
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::notifications::ui
