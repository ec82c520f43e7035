#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::purchases::ui {

// GET /transacoes: the payments received from customers (receipts and invoice-receipts).
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::purchases::ui
