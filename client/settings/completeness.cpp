/*
 * Scores a company's settings against six fixed checks: company data, contacts, logo, bank,
 * two-factor and invoice template. It reports the share that passed as a percentage and lists the
 * labels of the failed checks in order. tooltip joins those labels into one line. A text field
 * counts only when present finds it non-blank.
 */
#include "client/settings/completeness.hpp"

#include "client/core/jsnumber.hpp"
#include "client/core/text.hpp"

namespace nimbora::settings {

namespace {

bool present(std::string_view text) { return !core::isBlank(text); }

}  // namespace

std::string Completeness::tooltip() const {
  if (missing.empty()) return "Tudo configurado";
  std::string out = "Falta: ";
  for (size_t i = 0; i < missing.size(); ++i) out += (i ? ", " : "") + missing[i];
  return out;
}

Completeness completeness(const companies::Company& t, bool twoFactorOn) {
  const auto& id = t.identity;
  const std::pair<const char*, bool> checks[] = {
      {"Dados da empresa", present(id.legalName) && present(id.nif) && present(id.address) && present(id.city)},
      {"Contactos", present(id.phone) && present(id.email)},
      {"Logotipo", present(t.logoUrl.value_or(""))},
      {"Dados bancários", present(t.bank.bankName) && present(t.bank.iban)},
      {"Autenticação de dois fatores", twoFactorOn},
      {"Template de fatura", present(t.activeTemplateId)},
  };
  Completeness c;
  int passed = 0;
  for (const auto& [label, ok] : checks) {
    if (ok) ++passed;
    else c.missing.emplace_back(label);
  }
  // Each check is worth one sixth, and the divisor 6 matches the six entries of checks. For
  // example, 4 passed gives 400/6 = 66.67, which jsRound turns into 67; 5 passed gives 83.33, so
  // 83.
  c.percent = static_cast<int>(core::jsRound(passed * 100.0 / 6.0));
  return c;
}

}  // namespace nimbora::settings
