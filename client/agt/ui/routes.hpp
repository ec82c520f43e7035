#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::agt::ui {

// The workspace /agt, the document panel's fragments and the settings section
// "faturacao-eletronica".
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::agt::ui
