#include "client/settings/completeness.hpp"

#include "client/core/jsnumber.hpp"
#include "client/core/text.hpp"

namespace nimbora::settings {

using nlohmann::json;

namespace {

bool present(const json& o, const char* key) {
  if (!o.is_object()) return false;
  auto it = o.find(key);
  return it != o.end() && it->is_string() && !core::isBlank(it->get<std::string>());
}

}  // namespace

std::string Completeness::tooltip() const {
  if (missing.empty()) return "Tudo configurado";
  std::string out = "Falta: ";
  for (size_t i = 0; i < missing.size(); ++i) out += (i ? ", " : "") + missing[i];
  return out;
}

Completeness completeness(const json& t, bool twoFactorOn) {
  const json bank = t.is_object() && t.contains("bank") ? t["bank"] : json::object();
  const std::pair<const char*, bool> checks[] = {
      {"Dados da empresa", present(t, "legalName") && present(t, "nif") && present(t, "address") && present(t, "city")},
      {"Contactos", present(t, "phone") && present(t, "email")},
      {"Logotipo", present(t, "logoUrl")},
      {"Dados bancários", present(bank, "bankName") && present(bank, "iban")},
      {"Autenticação de dois fatores", twoFactorOn},
      {"Template de fatura", present(t, "activeTemplateId")},
  };
  Completeness c;
  int passed = 0;
  for (const auto& [label, ok] : checks) {
    if (ok) ++passed;
    else c.missing.emplace_back(label);
  }
  c.percent = static_cast<int>(core::jsRound(passed * 100.0 / 6.0));
  return c;
}

}  // namespace nimbora::settings
