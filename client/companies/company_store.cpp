#include "client/companies/company_store.hpp"

namespace nimbora::companies {

namespace {

enum class Kind { text, optionalText, flag, number, json };

struct Column {
  const char* field;   // client field ("brand.primary" for nested ones)
  const char* column;  // tenants column
  Kind kind;
};

// Order matters only for the generated SQL.
constexpr Column kColumns[] = {
    {"tradeName", "trade_name", Kind::text},
    {"legalName", "legal_name", Kind::text},
    {"nif", "nif", Kind::text},
    {"address", "address", Kind::text},
    {"city", "city", Kind::text},
    {"province", "province", Kind::text},
    {"phone", "phone", Kind::text},
    {"email", "email", Kind::text},
    {"website", "website", Kind::optionalText},
    {"logoUrl", "logo_url", Kind::optionalText},
    {"brand.primary", "brand_primary", Kind::text},
    {"brand.accent", "brand_accent", Kind::text},
    {"taxCode", "tax_code", Kind::text},
    {"cashVat", "cash_vat", Kind::flag},
    {"regime", "regime", Kind::text},
    {"currency", "currency", Kind::text},
    {"documentLanguage", "document_language", Kind::text},
    {"withholdingRate", "withholding_rate", Kind::number},
    {"withholdingType", "withholding_type", Kind::optionalText},
    {"modules", "modules", Kind::json},
    {"bank", "bank", Kind::json},
    {"taxRates", "tax_rates", Kind::json},
    {"print", "print", Kind::json},
    {"templates", "templates", Kind::json},
    {"activeTemplateId", "active_template_id", Kind::text},
    {"establishments", "establishments", Kind::json},
    {"einvoicing", "einvoicing", Kind::flag},
    {"einvoicingKey", "einvoicing_key", Kind::optionalText},
    {"agtCertificate", "agt_certificate", Kind::text},
    {"verified", "verified", Kind::flag},
    {"suspended.at", "suspended_at", Kind::optionalText},
    {"suspended.reason", "suspended_reason", Kind::optionalText},
};

// Defaults for fields the record lacks, as the table's defaults.
const nlohmann::json& defaults() {
  static const nlohmann::json d = {
      {"brand", {{"primary", "#0a7d65"}, {"accent", "#f26b1d"}}},
      {"taxCode", "IVA14"},
      {"regime", "general"},
      {"currency", "AOA"},
      {"documentLanguage", "pt"},
      {"withholdingRate", 6.5},
      {"modules", nlohmann::json::object()},
      {"bank", nlohmann::json::object()},
      {"taxRates", nlohmann::json::array()},
      {"print", nlohmann::json::object()},
      {"templates", nlohmann::json::array()},
      {"activeTemplateId", "sys-default"},
      {"establishments", {"SEDE"}},
  };
  return d;
}

const nlohmann::json* lookup(const nlohmann::json& record, std::string_view field) {
  const nlohmann::json* node = &record;
  while (true) {
    const auto dot = field.find('.');
    const std::string key(field.substr(0, dot));
    if (!node->is_object()) return nullptr;
    auto it = node->find(key);
    if (it == node->end() || it->is_null()) return nullptr;
    node = &*it;
    if (dot == std::string_view::npos) return node;
    field.remove_prefix(dot + 1);
  }
}

const nlohmann::json* valueOf(const nlohmann::json& record, const char* field) {
  if (const auto* v = lookup(record, field)) return v;
  return lookup(defaults(), field);
}

std::string textOf(const nlohmann::json* v) {
  if (!v) return {};
  if (v->is_string()) return v->get<std::string>();
  return v->dump();
}

std::string selectList() {
  std::string s = "id";
  for (const auto& c : kColumns) s += std::string(", ") + c.column;
  return s;
}

nlohmann::json fromRow(const soci::row& row) {
  nlohmann::json record = {{"id", store::text(row, "id")}};
  for (const auto& c : kColumns) {
    nlohmann::json value;
    switch (c.kind) {
      case Kind::text:
        value = store::text(row, c.column);
        break;
      case Kind::optionalText: {
        auto t = store::optionalText(row, c.column);
        if (!t) continue;  // absent field
        value = *t;
        break;
      }
      case Kind::flag:
        value = store::flag(row, c.column);
        break;
      case Kind::number:
        value = store::number(row, c.column);
        break;
      case Kind::json:
        value = store::jsonColumn(store::text(row, c.column), *lookup(defaults(), c.field));
        break;
    }
    const std::string field = c.field;
    if (auto dot = field.find('.'); dot != std::string::npos) {
      record[field.substr(0, dot)][field.substr(dot + 1)] = std::move(value);
    } else {
      record[field] = std::move(value);
    }
  }
  if (record.contains("suspended") && !record["suspended"].contains("at")) record.erase("suspended");
  if (record.contains("suspended") && !record["suspended"].contains("reason")) record["suspended"]["reason"] = "";
  return record;
}

}  // namespace

void saveTenant(store::Db& db, const nlohmann::json& company, core::TimePoint now) {
  const auto* idValue = lookup(company, "id");
  if (!idValue || !idValue->is_string() || idValue->get<std::string>().empty()) {
    throw core::AppError("A empresa não tem identificador.", core::codes::validation);
  }
  const std::string id = idValue->get<std::string>();
  const std::string stamp = core::isoTimestamp(now);

  // Values are bound as text or numbers; soci keeps references, so they live in these vectors.
  std::vector<std::string> texts;
  std::vector<soci::indicator> textInd;
  std::vector<double> numbers;
  std::vector<int> flags;
  texts.reserve(std::size(kColumns));
  textInd.reserve(std::size(kColumns));
  numbers.reserve(std::size(kColumns));
  flags.reserve(std::size(kColumns));

  std::string columns = "id", placeholders = ":id", updates;
  for (const auto& c : kColumns) {
    columns += std::string(", ") + c.column;
    placeholders += std::string(", :") + c.column;
    updates += std::string(updates.empty() ? "" : ", ") + c.column + " = excluded." + c.column;
  }
  const std::string sql = "INSERT INTO tenants (" + columns + ", created_at, updated_at) VALUES (" + placeholders +
                          ", :created_at, :updated_at) ON CONFLICT (id) DO UPDATE SET " + updates +
                          ", updated_at = excluded.updated_at";
  soci::details::prepare_temp_type prep = (db.prepare << sql);
  prep, soci::use(id, "id");
  for (const auto& c : kColumns) {
    const nlohmann::json* v = valueOf(company, c.field);
    switch (c.kind) {
      case Kind::text:
        texts.push_back(textOf(v));
        textInd.push_back(soci::i_ok);
        prep, soci::use(texts.back(), textInd.back(), c.column);
        break;
      case Kind::optionalText:
        texts.push_back(textOf(v));
        textInd.push_back(v ? soci::i_ok : soci::i_null);
        prep, soci::use(texts.back(), textInd.back(), c.column);
        break;
      case Kind::json:
        texts.push_back(v ? v->dump() : "null");
        textInd.push_back(soci::i_ok);
        prep, soci::use(texts.back(), textInd.back(), c.column);
        break;
      case Kind::flag:
        flags.push_back(v && v->is_boolean() && v->get<bool>() ? 1 : 0);
        prep, soci::use(flags.back(), c.column);
        break;
      case Kind::number:
        numbers.push_back(v && v->is_number() ? v->get<double>() : 0.0);
        prep, soci::use(numbers.back(), c.column);
        break;
    }
  }
  prep, soci::use(stamp, "created_at"), soci::use(stamp, "updated_at");
  soci::statement st(prep);
  st.execute(true);
}

std::optional<nlohmann::json> findTenant(store::Db& db, const std::string& id) {
  soci::rowset<soci::row> rows = (db.prepare << "SELECT " + selectList() + " FROM tenants WHERE id = :id", soci::use(id));
  for (const auto& row : rows) return fromRow(row);
  return std::nullopt;
}

std::vector<nlohmann::json> listTenants(store::Db& db) {
  std::vector<nlohmann::json> out;
  soci::rowset<soci::row> rows = (db.prepare << "SELECT " + selectList() + " FROM tenants ORDER BY id");
  for (const auto& row : rows) out.push_back(fromRow(row));
  return out;
}

}  // namespace nimbora::companies
