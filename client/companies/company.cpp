#include "client/companies/company.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "client/companies/print_defaults.hpp"
#include "client/core/text.hpp"

namespace nimbora::companies {

using nlohmann::json;

namespace {

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size()) return false;
  const auto tail = text.substr(text.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

std::string tradeNameFor(std::string_view legalName) {
  const std::string legal = core::jsTrim(legalName);
  // Longest forms first, so "S.A." is not read as "S.A" followed by a stray stop.
  static constexpr std::array<std::string_view, 8> kForms = {"limitada", "lda.", "lda", "s.a.", "s.a",
                                                              "e.p.",     "e.p",  "s.u."};
  for (auto form : kForms) {
    if (!endsWithNoCase(legal, form)) continue;
    std::string_view rest(legal.data(), legal.size() - form.size());
    // The form must stand on its own: after a space or a comma (or be the whole name).
    if (!rest.empty() && rest.back() != ' ' && rest.back() != ',' && rest.back() != '\t') continue;
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    if (!rest.empty() && rest.back() == ',') rest.remove_suffix(1);
    const std::string trade = core::jsTrim(rest);
    return trade.empty() ? legal : trade;
  }
  return legal;
}

json defaultPrintSettings() { return companies::defaultPrintSettingsJson(); }

json defaultTaxRates() {
  return json::array({{{"id", "iva14"}, {"label", "IVA 14%"}, {"rate", 14}},
                      {{"id", "iva7"}, {"label", "IVA 7%"}, {"rate", 7}},
                      {{"id", "iva5"}, {"label", "IVA 5%"}, {"rate", 5}},
                      {{"id", "iva0"}, {"label", "Isento"}, {"rate", 0}}});
}

json allModules() {
  return {{"invoicing", true}, {"inventory", true}, {"purchases", true},
          {"treasury", true},  {"saft", true},      {"accounting", true}};
}

json newCompany(const NewCompany& input, core::TimePoint now) {
  const json print = defaultPrintSettings();
  return {
      {"id", input.id},
      {"tradeName", tradeNameFor(input.legalName)},
      {"legalName", input.legalName},
      {"nif", input.nif},
      {"address", input.address},
      {"city", ""},
      {"province", ""},
      {"phone", input.phone},
      {"email", input.email},
      {"brand", {{"primary", kDefaultPrimary}, {"accent", kDefaultAccent}}},
      {"taxCode", "IVA14"},
      {"cashVat", false},
      {"regime", "general"},
      {"currency", "AOA"},
      {"documentLanguage", "pt"},
      {"withholdingRate", 6.5},
      {"modules", allModules()},
      {"bank", {{"bankName", ""}, {"iban", ""}, {"swift", ""}}},
      {"taxRates", defaultTaxRates()},
      {"print", print},
      {"templates",
       json::array({{{"id", kSystemTemplateId},
                     {"name", "Padrão Nimbora+"},
                     {"system", true},
                     {"print", print},
                     {"updatedAt", core::isoTimestamp(now)}}})},
      {"activeTemplateId", kSystemTemplateId},
      {"establishments", json::array({"SEDE"})},
      {"agtCertificate", ""},
      {"verified", false},
      {"einvoicing", false},
  };
}

std::string field(const json& record, std::string_view key) {
  if (!record.is_object()) return {};
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

json companySummary(const json& company, std::string_view role) {
  std::string primary;
  if (auto b = company.find("brand"); b != company.end() && b->is_object()) primary = field(*b, "primary");
  return {{"id", field(company, "id")},
          {"tradeName", field(company, "tradeName")},
          {"legalName", field(company, "legalName")},
          {"nif", field(company, "nif")},
          {"city", field(company, "city")},
          {"primary", primary.empty() ? std::string(kDefaultPrimary) : primary},
          {"role", std::string(role)}};
}

}  // namespace nimbora::companies
