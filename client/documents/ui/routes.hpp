#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::documents::ui {

// The document screens' route table, the series settings section and the documents search.
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::documents::ui
