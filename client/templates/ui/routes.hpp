#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::templates::ui {

// The template screens' route table.
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::templates::ui
