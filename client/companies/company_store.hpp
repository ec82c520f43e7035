#pragma once
// Company records in the client's shape (camelCase JSON, as the tenant service returns them)
// mapped onto the `tenants` table's columns: brand → brand_primary/brand_accent, suspended →
// suspended_at/suspended_reason, modules/bank/taxRates/print/templates/establishments as JSON
// text. The series live in their own table and are not part of this mapping.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/core/clock.hpp"
#include "client/store/store.hpp"

namespace nimbora::companies {

// Inserts the record, or replaces every mapped column of the row with the same id.
void saveTenant(store::Db& db, const nlohmann::json& company, core::TimePoint now);
std::optional<nlohmann::json> findTenant(store::Db& db, const std::string& id);
// Every company, by id.
std::vector<nlohmann::json> listTenants(store::Db& db);

}  // namespace nimbora::companies
