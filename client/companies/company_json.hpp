#pragma once
// The company record as JSON, in the client's shape (camelCase: tradeName, brand.primary,
// taxRates…) and its parts as the store's JSON columns keep them. Only the boundaries use these:
// the store (company_store.cpp) and a server's answers; everything else reads the typed record.
// Reading never throws: a missing or mistyped member takes the default of a record that lacks it.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/companies/company.hpp"

namespace nimbora::companies {

nlohmann::json toJson(const Company& company);
Company companyFromJson(const nlohmann::json& record);

nlohmann::json toJson(const Modules& modules);
Modules modulesFromJson(const nlohmann::json& value);
nlohmann::json toJson(const Bank& bank);
Bank bankFromJson(const nlohmann::json& value);
// Entries without a text id or a numeric rate are left out.
nlohmann::json toJson(const std::vector<TaxRate>& rates);
std::vector<TaxRate> taxRatesFromJson(const nlohmann::json& value);
nlohmann::json toJson(const std::vector<PrintTemplate>& templates);
std::vector<PrintTemplate> templatesFromJson(const nlohmann::json& value);
// Codes that are not text are left out; anything but a list reads as the default ["SEDE"].
std::vector<std::string> establishmentsFromJson(const nlohmann::json& value);

}  // namespace nimbora::companies
