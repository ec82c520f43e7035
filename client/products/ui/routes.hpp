#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::products::ui {

// The product screens' route table and the palette's product search.
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::products::ui
