#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::stock::ui {

// GET /inventario (stock per product and movements), GET/POST /inventario/ajustar (the
// adjustment dialog), GET /inventario/anual (the annual inventory file).
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::stock::ui
