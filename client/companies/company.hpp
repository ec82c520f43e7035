#pragma once
// The company record (client shape, camelCase JSON) and the factory that gives a new company
// every field with its default: demo sign-up uses it, and remote records that lack fields start
// from it.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "client/core/clock.hpp"

namespace nimbora::companies {

inline constexpr const char* kDefaultPrimary = "#0a7d65";
inline constexpr const char* kDefaultAccent = "#f26b1d";
inline constexpr const char* kSystemTemplateId = "sys-default";

// The legal name without a trailing legal form (", Lda.", " S.A.", " E.P", " S.U.",
// " Limitada", any case); the legal name itself when nothing would be left.
std::string tradeNameFor(std::string_view legalName);

// Print settings every new company starts with (layout "classic", footer and legal note).
nlohmann::json defaultPrintSettings();
// The VAT rates offered to a new company: iva14, iva7, iva5 and iva0.
nlohmann::json defaultTaxRates();
// All six modules on.
nlohmann::json allModules();

struct NewCompany {
  std::string id;
  std::string legalName;
  std::string nif;
  std::string email;
  std::string address;
  std::string phone;
};

// A company record with every default; its series are created by the documents area through
// the company-created hook, in their own table.
nlohmann::json newCompany(const NewCompany& input, core::TimePoint now);

// Short form for the chooser and the top bar: id, tradeName, legalName, nif, city, primary, role.
nlohmann::json companySummary(const nlohmann::json& company, std::string_view role);

// A text field of a record ("" when missing or not text).
std::string field(const nlohmann::json& record, std::string_view key);

}  // namespace nimbora::companies
