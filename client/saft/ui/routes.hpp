#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::saft::ui {

// "/saft" and its fragments.
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::saft::ui
