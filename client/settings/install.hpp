#pragma once
#include "client/shell/feature.hpp"

namespace nimbora::settings_screen {

// The frame's sections (and the places of later ones) in the registry.
void install(FeatureSetup& setup);
// "/definicoes", "/definicoes/<section>" and the sections' actions.
void registerRoutes(AppRouter& router);

}  // namespace nimbora::settings_screen
