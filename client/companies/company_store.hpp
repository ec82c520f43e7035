#pragma once
// The company record in the `tenants` table: identity, brand (brand_primary, brand_accent),
// tax policy and AGT columns as columns of their own, suspended as suspended_at and
// suspended_reason, and modules, bank, tax_rates, print, templates and establishments as JSON
// text in the client's shape. A row written by an older version reads with the defaults of the
// parts it lacks. The series live in their own table and are not part of this mapping.
#include <optional>
#include <string>
#include <vector>

#include "client/companies/company.hpp"
#include "client/core/clock.hpp"
#include "client/store/store.hpp"

namespace nimbora::companies {

// Inserts the record, or replaces every mapped column of the row with the same id.
void saveTenant(store::Db& db, const Company& company, core::TimePoint now);
std::optional<Company> findTenant(store::Db& db, const std::string& id);
// Only what issuing a document reads: the identity, tax code and cash VAT, and establishments;
// the rest of the record keeps its defaults. Every issue reads it, so the settings' JSON
// (templates, print, bank, modules, rates) is not parsed for it.
std::optional<Company> findTenantForIssue(store::Db& db, const std::string& id);
// Every company, by id.
std::vector<Company> listTenants(store::Db& db);

}  // namespace nimbora::companies
