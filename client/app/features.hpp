#pragma once
#include "client/shell/registries.hpp"
#include "client/store/setup.hpp"

namespace nimbora::app {

// Every area, in dependency order: the domains' tables, services and hooks, then the screens'
// route tables and registries, then the shell's own routes and the placeholders of screens
// still to come (the first route that matches wins, so an area replaces its placeholder).
void installFeatures(store::Setup& domain, shell::FeatureSetup& screens);

}  // namespace nimbora::app
