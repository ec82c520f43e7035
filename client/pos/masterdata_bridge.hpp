#pragma once
// What the till asks of the customers and products areas, in one place: the final consumer a
// sale is issued to, and the catalogue as the till reads it.
#include <string>

#include "client/core/context.hpp"

namespace nimbora::pos {

// The company's final consumer (created as "Consumidor Final" when missing); its id.
std::string ensureConsumerId(core::Context& ctx);

}  // namespace nimbora::pos
