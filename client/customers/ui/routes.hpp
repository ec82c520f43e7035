#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::customers::ui {

// The customer screens' route table and the palette's customer search.
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::customers::ui
