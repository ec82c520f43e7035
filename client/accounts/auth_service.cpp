/*
 * Checks a sign-up form before either form of the account service acts on it. The rules run in a
 * fixed order, and the first failure throws an `AppError` with the validation code and that rule's
 * message, so later rules are not reached. Minimum lengths count UTF-8 characters after `jsTrim`,
 * not bytes.
 */
#include "client/accounts/auth_service.hpp"

#include "client/accounts/password_rules.hpp"
#include "client/companies/identity_rules.hpp"
#include "client/core/app_error.hpp"
#include "client/core/text.hpp"

namespace nimbora::accounts {

namespace {

[[noreturn]] void invalid(const char* message) { throw core::AppError(message, core::codes::validation); }

// Characters, not bytes.
size_t length(std::string_view s) {
  size_t n = 0;
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx); for example "Zé" is 3
  // bytes and 2 characters.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

void validateSignUp(const SignUpForm& form) {
  // Any kind other than exactly "individual", including an empty one, is checked as a company.
  const bool company = form.kind != "individual";
  if (length(core::jsTrim(form.name)) < 2) invalid("Indique o seu nome completo.");
  if (!companies::validNif(form.personalNif)) invalid("NIF pessoal inválido.");
  if (company && length(core::jsTrim(form.company)) < 2) invalid("Indique o nome da empresa.");
  // An individual invoices under the personal NIF, which was already checked above. A company's
  // NIF must also pass `validCompanyNif`.
  const std::string& invoicingNif = company ? form.nif : form.personalNif;
  if (!companies::validNif(invoicingNif) || (company && !companies::validCompanyNif(invoicingNif))) {
    invalid("NIF da empresa inválido. Use os 10 dígitos.");
  }
  if (length(core::jsTrim(form.address)) < 3) invalid("Indique o endereço a constar nas faturas.");
  // A company must give a valid company e-mail. For an individual it is optional, but if it is not
  // blank it must still be valid (next line).
  if (company && !companies::validEmail(form.companyEmail)) invalid("Indique o email da empresa (aparece nas faturas).");
  if (!core::isBlank(form.companyEmail) && !companies::validEmail(form.companyEmail)) invalid("Email da empresa inválido.");
  if (!companies::validEmail(form.email)) invalid("Email de acesso inválido.");
  if (!passwordAcceptable(form.password)) {
    invalid("A palavra-passe precisa de pelo menos 8 caracteres, com letras e números.");
  }
}

}  // namespace nimbora::accounts
