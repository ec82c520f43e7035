#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::suppliers::ui {

// GET /fornecedores (the list and its side panel), POST /fornecedores/guardar, GET
// /fornecedores/nif-duplicado (the form's non-blocking notice).
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::suppliers::ui
