#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::output::ui {

// The printed document's route table.
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::output::ui
