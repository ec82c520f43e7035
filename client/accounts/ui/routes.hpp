#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::accounts::ui {

// The account screens' route table, the session check of every request and the layout's
// session watcher and verification banner.
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::accounts::ui
