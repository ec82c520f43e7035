#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::stock::ui {

// GET /inventario (stock per product and movements; ?ajustar={id} opens the adjustment dialog,
// ?anual=1 the annual inventory file's), POST /inventario/ajustar, GET /inventario/anual.
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::stock::ui
