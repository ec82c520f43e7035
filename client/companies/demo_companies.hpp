#pragma once
// The four demo companies of the demo store, all fictional.
#include <vector>

#include <nlohmann/json.hpp>

#include "client/core/clock.hpp"

namespace nimbora::companies {

// Four company records in the client's shape, in their fixed order.
std::vector<nlohmann::json> demoCompanies(core::TimePoint now);

}  // namespace nimbora::companies
