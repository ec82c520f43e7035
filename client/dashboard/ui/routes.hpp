#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::dashboard::ui {

// The start page and its fragments.
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::dashboard::ui
