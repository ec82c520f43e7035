#pragma once
// The operations tables: deliverers, delivery_services, orders, and the mark of a company whose
// sample lists were made.
#include "client/store/store.hpp"

namespace nimbora::orders {

const store::MigrationSet& ordersSchema();

}  // namespace nimbora::orders
