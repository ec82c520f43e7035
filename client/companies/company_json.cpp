#include "client/companies/company_json.hpp"

#include "client/core/json_fields.hpp"

namespace nimbora::companies {

using nlohmann::json;

namespace {

// An absent optional writes no key at all, rather than a null.
void putOptional(json& j, const char* key, const std::optional<std::string>& value) {
  if (value) j[key] = *value;
}

}  // namespace

json toJson(const Modules& m) {
  json j = json::object();
  // Writes all six keys from kModuleKeys, so stored records always list every switch.
  for (auto key : kModuleKeys) j[std::string(key)] = m.enabled(key);
  return j;
}

Modules modulesFromJson(const json& value) {
  Modules m;
  // A missing key falls back to true, matching the rule that a module is on unless switched off.
  for (auto key : kModuleKeys) m.set(key, core::jsonFlag(value, key, true));
  return m;
}

json toJson(const Bank& b) {
  json j = {{"bankName", b.bankName}, {"iban", b.iban}, {"swift", b.swift}};
  putOptional(j, "accountNumber", b.accountNumber);
  return j;
}

Bank bankFromJson(const json& value) {
  Bank b;
  b.bankName = core::jsonText(value, "bankName");
  b.accountNumber = core::jsonOptionalText(value, "accountNumber");
  b.iban = core::jsonText(value, "iban");
  b.swift = core::jsonText(value, "swift");
  return b;
}

json toJson(const std::vector<TaxRate>& rates) {
  json list = json::array();
  for (const auto& r : rates) {
    json j = {{"id", r.id}, {"label", r.label}, {"rate", r.rate}};
    putOptional(j, "agtCode", r.agtCode);
    list.push_back(std::move(j));
  }
  return list;
}

std::vector<TaxRate> taxRatesFromJson(const json& value) {
  std::vector<TaxRate> out;
  // Anything but an array reads as no rates.
  if (!value.is_array()) return out;
  for (const auto& r : value) {
    auto id = core::jsonOptionalText(r, "id");
    auto rate = core::jsonNumber(r, "rate");
    // Drops entries that lack a text id or a numeric rate; a missing label becomes jsonText's
    // fallback.
    if (!id || !rate) continue;
    out.push_back({*id, core::jsonText(r, "label"), *rate, core::jsonOptionalText(r, "agtCode")});
  }
  return out;
}

json toJson(const std::vector<PrintTemplate>& templates) {
  json list = json::array();
  for (const auto& t : templates) {
    json j = {{"id", t.id}, {"name", t.name}};
    // Only the built-in template writes "system"; other templates omit the key.
    if (t.system) j["system"] = true;
    j["print"] = toJson(t.print);
    j["updatedAt"] = t.updatedAt;
    list.push_back(std::move(j));
  }
  return list;
}

std::vector<PrintTemplate> templatesFromJson(const json& value) {
  std::vector<PrintTemplate> out;
  if (!value.is_array()) return out;
  for (const auto& t : value) {
    // Entries that are not objects are skipped. A template without a "print" object is read from a
    // null JSON value.
    if (!t.is_object()) continue;
    const json* print = core::jsonObject(t, "print");
    out.push_back({core::jsonText(t, "id"), core::jsonText(t, "name"), core::jsonFlag(t, "system"),
                   printSettingsFromJson(print ? *print : json()), core::jsonText(t, "updatedAt")});
  }
  return out;
}

std::vector<std::string> establishmentsFromJson(const json& value) {
  // A non-array gives the default ["SEDE"]. An array with no strings in it gives an empty list,
  // not the default.
  if (!value.is_array()) return Company{}.establishments;
  std::vector<std::string> out;
  for (const auto& e : value)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

// Flattens identity, tax and the e-invoicing fields onto the top level. Brand, modules, bank,
// print and the lists stay nested. "suspended" is written only when set.
json toJson(const Company& c) {
  const auto& id = c.identity;
  json j = {{"id", c.id},
            {"tradeName", id.tradeName},
            {"legalName", id.legalName},
            {"nif", id.nif},
            {"address", id.address},
            {"city", id.city},
            {"province", id.province},
            {"phone", id.phone},
            {"email", id.email}};
  putOptional(j, "website", id.website);
  putOptional(j, "logoUrl", c.logoUrl);
  j["brand"] = {{"primary", c.brand.primary}, {"accent", c.brand.accent}};
  j["taxCode"] = c.tax.taxCode;
  j["cashVat"] = c.tax.cashVat;
  j["regime"] = c.tax.regime;
  j["currency"] = c.currency;
  j["documentLanguage"] = c.documentLanguage;
  j["withholdingRate"] = c.tax.withholdingRate;
  putOptional(j, "withholdingType", c.tax.withholdingType);
  j["modules"] = toJson(c.modules);
  j["bank"] = toJson(c.bank);
  j["taxRates"] = toJson(c.tax.taxRates);
  j["print"] = toJson(c.print);
  j["templates"] = toJson(c.templates);
  j["activeTemplateId"] = c.activeTemplateId;
  j["establishments"] = c.establishments;
  j["einvoicing"] = c.agt.einvoicing;
  putOptional(j, "einvoicingKey", c.agt.einvoicingKey);
  j["agtCertificate"] = c.agt.agtCertificate;
  j["verified"] = c.verified;
  if (c.suspended) j["suspended"] = {{"at", c.suspended->at}, {"reason", c.suspended->reason}};
  return j;
}

Company companyFromJson(const json& r) {
  Company c;
  // A default-constructed record supplies the fallback for every missing scalar member.
  const Company defaults;
  c.id = core::jsonText(r, "id");
  auto& id = c.identity;
  id.tradeName = core::jsonText(r, "tradeName");
  id.legalName = core::jsonText(r, "legalName");
  id.nif = core::jsonText(r, "nif");
  id.address = core::jsonText(r, "address");
  id.city = core::jsonText(r, "city");
  id.province = core::jsonText(r, "province");
  id.phone = core::jsonText(r, "phone");
  id.email = core::jsonText(r, "email");
  id.website = core::jsonOptionalText(r, "website");
  c.logoUrl = core::jsonOptionalText(r, "logoUrl");
  // Without a brand object the default colours stay. A brand object with a missing colour takes
  // that colour's default.
  if (const json* brand = core::jsonObject(r, "brand")) {
    c.brand.primary = core::jsonText(*brand, "primary", defaults.brand.primary);
    c.brand.accent = core::jsonText(*brand, "accent", defaults.brand.accent);
  }
  c.tax.taxCode = core::jsonText(r, "taxCode", defaults.tax.taxCode);
  c.tax.cashVat = core::jsonFlag(r, "cashVat");
  c.tax.regime = core::jsonText(r, "regime", defaults.tax.regime);
  c.tax.withholdingRate = core::jsonNumber(r, "withholdingRate").value_or(defaults.tax.withholdingRate);
  c.tax.withholdingType = core::jsonOptionalText(r, "withholdingType");
  c.currency = core::jsonText(r, "currency", defaults.currency);
  c.documentLanguage = core::jsonText(r, "documentLanguage", defaults.documentLanguage);
  // Each nested part is read only when the member has the right type; otherwise the default stays.
  // That means a record without "taxRates" or "templates" gets empty lists, not the ones
  // newCompany creates.
  if (const json* m = core::jsonObject(r, "modules")) c.modules = modulesFromJson(*m);
  if (const json* b = core::jsonObject(r, "bank")) c.bank = bankFromJson(*b);
  if (const json* rates = core::jsonArray(r, "taxRates")) c.tax.taxRates = taxRatesFromJson(*rates);
  if (const json* print = core::jsonObject(r, "print")) c.print = printSettingsFromJson(*print);
  if (const json* templates = core::jsonArray(r, "templates")) c.templates = templatesFromJson(*templates);
  c.activeTemplateId = core::jsonText(r, "activeTemplateId", defaults.activeTemplateId);
  if (const json* e = core::jsonArray(r, "establishments")) c.establishments = establishmentsFromJson(*e);
  c.agt.einvoicing = core::jsonFlag(r, "einvoicing");
  c.agt.einvoicingKey = core::jsonOptionalText(r, "einvoicingKey");
  c.agt.agtCertificate = core::jsonText(r, "agtCertificate");
  c.verified = core::jsonFlag(r, "verified");
  if (const json* s = core::jsonObject(r, "suspended")) {
    // A suspension counts only when "at" is present as text. A missing reason becomes jsonText's
    // fallback.
    if (auto at = core::jsonOptionalText(*s, "at")) c.suspended = Suspension{*at, core::jsonText(*s, "reason")};
  }
  return c;
}

}  // namespace nimbora::companies
