/*
 * Maps Company records to and from rows of the tenants table. The full reads go through select,
 * which builds one SELECT from the fixed column list kColumns and turns each row into a Company
 * with fromRow; findTenant and listTenants differ only in the WHERE fragment they pass. saveTenant
 * builds one upsert whose column list, placeholders and update list all come from a single table
 * of column and value pairs, so the three cannot drift apart. findTenantForIssue reads a narrower
 * column set and fills only those fields. Placeholders are produced by a SqlParams object, and
 * that same object must be handed to the query that uses them.
 */
#include "client/companies/company_store.hpp"

#include <nlohmann/json.hpp>

#include "client/companies/company_json.hpp"
#include "client/core/app_error.hpp"
#include "client/store/sql_params.hpp"

namespace nimbora::companies {

using nlohmann::json;

namespace {

// The columns every full read selects. Each name that fromRow asks for must appear here, because
// select is the only path into fromRow.
constexpr const char* kColumns =
    "id, trade_name, legal_name, nif, address, city, province, phone, email, website, logo_url, brand_primary,"
    " brand_accent, tax_code, cash_vat, regime, currency, document_language, withholding_rate, withholding_type,"
    " modules, bank, tax_rates, print, templates, active_template_id, establishments, einvoicing, einvoicing_key,"
    " agt_certificate, verified, suspended_at, suspended_reason";

// A JSON column, or the table's default when it is empty or unreadable.
json jsonOf(const soci::row& row, const char* column, json fallback) {
  // store::jsonColumn decides what counts as empty or unreadable. The fallback is moved in, so
  // each call builds its default value once.
  return store::jsonColumn(store::text(row, column), std::move(fallback));
}

Company fromRow(const soci::row& row) {
  // A default-constructed Company whose fields give the value used when a column has no value. A
  // row missing newer columns therefore reads like a new Company in those parts.
  const Company defaults;
  Company c;
  c.id = store::text(row, "id");
  auto& id = c.identity;
  id.tradeName = store::text(row, "trade_name");
  id.legalName = store::text(row, "legal_name");
  id.nif = store::text(row, "nif");
  id.address = store::text(row, "address");
  id.city = store::text(row, "city");
  id.province = store::text(row, "province");
  id.phone = store::text(row, "phone");
  id.email = store::text(row, "email");
  id.website = store::optionalText(row, "website");
  c.logoUrl = store::optionalText(row, "logo_url");
  c.brand.primary = store::text(row, "brand_primary", defaults.brand.primary);
  c.brand.accent = store::text(row, "brand_accent", defaults.brand.accent);
  c.tax.taxCode = store::text(row, "tax_code", defaults.tax.taxCode);
  c.tax.cashVat = store::flag(row, "cash_vat");
  c.tax.regime = store::text(row, "regime", defaults.tax.regime);
  c.tax.withholdingRate = store::number(row, "withholding_rate", defaults.tax.withholdingRate);
  c.tax.withholdingType = store::optionalText(row, "withholding_type");
  c.tax.taxRates = taxRatesFromJson(jsonOf(row, "tax_rates", json::array()));
  c.currency = store::text(row, "currency", defaults.currency);
  c.documentLanguage = store::text(row, "document_language", defaults.documentLanguage);
  c.modules = modulesFromJson(jsonOf(row, "modules", json::object()));
  c.bank = bankFromJson(jsonOf(row, "bank", json::object()));
  c.print = printSettingsFromJson(jsonOf(row, "print", json::object()));
  c.templates = templatesFromJson(jsonOf(row, "templates", json::array()));
  c.activeTemplateId = store::text(row, "active_template_id", defaults.activeTemplateId);
  // The fallback here is JSON null, not an empty array or object, so establishmentsFromJson gets
  // null for an empty or unreadable column and decides what that means.
  c.establishments = establishmentsFromJson(jsonOf(row, "establishments", nullptr));
  c.agt.einvoicing = store::flag(row, "einvoicing");
  c.agt.einvoicingKey = store::optionalText(row, "einvoicing_key");
  c.agt.agtCertificate = store::text(row, "agt_certificate");
  c.verified = store::flag(row, "verified");
  // A company is suspended only when suspended_at has a value. A reason without a timestamp is
  // ignored, and a timestamp without a reason gives an empty reason.
  if (auto at = store::optionalText(row, "suspended_at")) {
    c.suspended = Suspension{*at, store::optionalText(row, "suspended_reason").value_or("")};
  }
  return c;
}

// The where argument must be empty or start with a space, as in " WHERE id = ...". p must hold the
// parameters its placeholders refer to. Sorting by id gives listTenants a stable order.
std::vector<Company> select(store::Db& db, const std::string& where, store::SqlParams& p) {
  std::vector<Company> out;
  store::eachRow(db, std::string("SELECT ") + kColumns + " FROM tenants" + where + " ORDER BY id", p,
                 [&](const soci::row& row) { out.push_back(fromRow(row)); });
  return out;
}

}  // namespace

// An empty id is refused before any SQL runs. On insert, created_at and updated_at get the same
// stamp. On conflict, created_at is not in the update list, so an existing row keeps its creation
// time and only updated_at moves.
void saveTenant(store::Db& db, const Company& c, core::TimePoint now) {
  if (c.id.empty()) throw core::AppError("A empresa não tem identificador.", core::codes::validation);
  const std::string stamp = core::isoTimestamp(now);
  const auto& id = c.identity;
  store::SqlParams p;
  // Each entry pairs a column with the placeholder p returned for its value. Booleans go in as 0
  // or 1, and the structured settings are stored as JSON text. When the company is not suspended,
  // both suspension columns are given empty optionals.
  const std::pair<const char*, std::string> values[] = {
      {"trade_name", p.text(id.tradeName)},
      {"legal_name", p.text(id.legalName)},
      {"nif", p.text(id.nif)},
      {"address", p.text(id.address)},
      {"city", p.text(id.city)},
      {"province", p.text(id.province)},
      {"phone", p.text(id.phone)},
      {"email", p.text(id.email)},
      {"website", p.optText(id.website)},
      {"logo_url", p.optText(c.logoUrl)},
      {"brand_primary", p.text(c.brand.primary)},
      {"brand_accent", p.text(c.brand.accent)},
      {"tax_code", p.text(c.tax.taxCode)},
      {"cash_vat", p.integer(c.tax.cashVat ? 1 : 0)},
      {"regime", p.text(c.tax.regime)},
      {"currency", p.text(c.currency)},
      {"document_language", p.text(c.documentLanguage)},
      {"withholding_rate", p.real(c.tax.withholdingRate)},
      {"withholding_type", p.optText(c.tax.withholdingType)},
      {"modules", p.text(store::jsonText(toJson(c.modules)))},
      {"bank", p.text(store::jsonText(toJson(c.bank)))},
      {"tax_rates", p.text(store::jsonText(toJson(c.tax.taxRates)))},
      {"print", p.text(store::jsonText(toJson(c.print)))},
      {"templates", p.text(store::jsonText(toJson(c.templates)))},
      {"active_template_id", p.text(c.activeTemplateId)},
      {"establishments", p.text(store::jsonText(json(c.establishments)))},
      {"einvoicing", p.integer(c.agt.einvoicing ? 1 : 0)},
      {"einvoicing_key", p.optText(c.agt.einvoicingKey)},
      {"agt_certificate", p.text(c.agt.agtCertificate)},
      {"verified", p.integer(c.verified ? 1 : 0)},
      {"suspended_at", p.optText(c.suspended ? std::optional(c.suspended->at) : std::nullopt)},
      {"suspended_reason", p.optText(c.suspended ? std::optional(c.suspended->reason) : std::nullopt)},
  };
  // id is kept out of values. It is inserted, but it never appears in the DO UPDATE list, so a
  // conflict cannot rewrite the key.
  std::string columns = "id", placeholders = p.text(c.id), updates;
  for (const auto& [column, placeholder] : values) {
    columns += std::string(", ") + column;
    placeholders += ", " + placeholder;
    // For two columns this builds "trade_name = excluded.trade_name, legal_name =
    // excluded.legal_name". The empty check keeps a comma off the front of the first entry.
    updates += std::string(updates.empty() ? "" : ", ") + column + " = excluded." + column;
  }
  // The two stamp placeholders are added to p after every value placeholder, and the statement
  // runs with that same p.
  store::exec(db,
              "INSERT INTO tenants (" + columns + ", created_at, updated_at) VALUES (" + placeholders + ", " +
                  p.text(stamp) + ", " + p.text(stamp) + ") ON CONFLICT (id) DO UPDATE SET " + updates +
                  ", updated_at = excluded.updated_at",
              p);
}

std::optional<Company> findTenant(store::Db& db, const std::string& id) {
  store::SqlParams p;
  // id is the upsert's conflict key and so unique; at most one row comes back.
  auto rows = select(db, " WHERE id = " + p.text(id), p);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::optional<Company> findTenantForIssue(store::Db& db, const std::string& id) {
  store::SqlParams p;
  std::optional<Company> out;
  store::eachRow(db,
                 "SELECT id, trade_name, legal_name, nif, address, city, tax_code, cash_vat, establishments"
                 " FROM tenants WHERE id = " + p.text(id),
                 p, [&](const soci::row& row) {
                   // tax_code falls back as it does in fromRow. Every field that is not selected
                   // keeps the value a default-constructed Company has.
                   const Company defaults;
                   Company c;
                   c.id = store::text(row, "id");
                   c.identity.tradeName = store::text(row, "trade_name");
                   c.identity.legalName = store::text(row, "legal_name");
                   c.identity.nif = store::text(row, "nif");
                   c.identity.address = store::text(row, "address");
                   c.identity.city = store::text(row, "city");
                   c.tax.taxCode = store::text(row, "tax_code", defaults.tax.taxCode);
                   c.tax.cashVat = store::flag(row, "cash_vat");
                   c.establishments = establishmentsFromJson(jsonOf(row, "establishments", nullptr));
                   // id is unique, so this callback runs at most once and out holds that row or
                   // stays empty.
                   out = std::move(c);
                 });
  return out;
}

std::vector<Company> listTenants(store::Db& db) {
  store::SqlParams p;
  // An empty WHERE with a fresh, unused SqlParams returns every row, in id order.
  return select(db, "", p);
}

}  // namespace nimbora::companies
