// The supplier's rules: its stored form, the checks before it is stored, search and the
// duplicate-NIF lookup. The tax-number rules are the customers'.
#include <cmath>

#include "client/core/app_error.hpp"
#include "client/core/text.hpp"
#include "client/customers/customers.hpp"
#include "client/customers/customers_service.hpp"
#include "client/documents/rules.hpp"
#include "client/suppliers/suppliers.hpp"

namespace nimbora::suppliers {

namespace {

// An empty optional and a text that is blank after trimming both become absent, so stored notes
// are either absent or non-blank.
std::optional<std::string> presentText(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  std::string t = core::jsTrim(*v);
  if (t.empty()) return std::nullopt;
  return t;
}

}  // namespace

// Takes its argument by value and returns the edited copy; id, payment terms and active pass
// through unchanged, and a blank country becomes "AO" without reaching normalizeCountry.
Supplier normalized(Supplier s) {
  s.name = core::jsTrim(s.name);
  s.nif = core::upper(core::jsTrim(s.nif));
  s.email = core::jsTrim(s.email);
  s.phone = core::jsTrim(s.phone);
  s.address = core::jsTrim(s.address);
  s.city = core::jsTrim(s.city);
  s.country = core::isBlank(s.country) ? "AO" : customers::normalizeCountry(s.country);
  s.notes = presentText(s.notes);
  return s;
}

std::vector<Problem> supplierProblems(const Supplier& s) {
  std::vector<Problem> out;
  // Counts UTF-8 characters of the trimmed name, so a single accented letter, two bytes long,
  // still counts as one and fails.
  if (core::utf8Length(core::jsTrim(s.name)) < 2) out.push_back({"name", "Indique o nome do fornecedor."});
  // At most one NIF message: blank first, then the Angolan check when the country is "AO",
  // otherwise the foreign tax-id check; the country must already be a code, as normalized
  // produces.
  if (core::isBlank(s.nif)) {
    out.push_back({"nif", "O NIF do fornecedor é obrigatório."});
  } else if (s.country == "AO") {
    if (!customers::isValidAngolanNif(s.nif)) {
      out.push_back({"nif", "NIF inválido. Use 10 dígitos ou o formato 000000000AA000."});
    }
  } else if (!customers::isValidForeignTaxId(s.nif)) {
    out.push_back({"nif", "Identificação fiscal inválida: letras, números, «.», «/» ou «-» (até 50)."});
  }
  // The e-mail is optional; only a non-blank one is checked.
  if (!core::isBlank(s.email) && !customers::isValidEmail(s.email)) out.push_back({"email", "Email inválido."});
  if (core::isBlank(s.city)) out.push_back({"city", "Indique a cidade."});
  // checkForm in the pages maps an unparsable or fractional term to -1, so it lands here.
  if (s.paymentTermsDays < 0 || s.paymentTermsDays > 365) {
    out.push_back({"paymentTermsDays", "Indique um número inteiro de dias, de 0 a 365."});
  }
  return out;
}

void validateSupplier(const Supplier& s) {
  const auto problems = supplierProblems(s);
  if (!problems.empty()) throw core::AppError(problems.front().message, core::codes::validation);
}

// The three fields are joined with spaces, so a query can span them: "lda. 5417" matches a
// supplier named "… Lda." whose NIF starts with 5417. An empty or blank query matches every
// supplier.
bool matchesSearch(const Supplier& s, std::string_view text) {
  const std::string needle = documents::lowerText(core::jsTrim(text));
  if (needle.empty()) return true;
  return documents::lowerText(s.name + " " + s.nif + " " + s.email).find(needle) != std::string::npos;
}

std::string paymentTermsText(int days) { return days == 0 ? "Pronto pagamento" : std::to_string(days) + " dias"; }

std::optional<Supplier> findDuplicateNif(const std::vector<Supplier>& all, std::string_view nif,
                                         std::string_view exceptId) {
  // Normalised like the stored NIF, so " pt509123456 " finds "PT509123456"; fewer than 9
  // characters means no lookup, so a half-typed NIF matches nothing.
  const std::string wanted = core::upper(core::jsTrim(nif));
  if (wanted.size() < 9) return std::nullopt;
  for (const auto& s : all) {
    if (s.id != exceptId && s.nif == wanted) return s;
  }
  return std::nullopt;
}

// Ids are the tenant id, "-s" and 1 to 4, so each company's samples differ; the records are not
// passed through normalized.
std::vector<Supplier> sampleSuppliers(const std::string& tenantId) {
  auto make = [&](int n, const char* name, const char* nif, const char* city, const char* country, int days,
                  bool active, const char* email) {
    Supplier s;
    s.id = tenantId + "-s" + std::to_string(n);
    s.name = name;
    s.nif = nif;
    s.city = city;
    s.country = country;
    s.paymentTermsDays = days;
    s.active = active;
    s.email = email;
    return s;
  };
  return {
      make(1, "Distribuidora Kwanza Sul, Lda.", "5417300121", "Luanda", "AO", 30, true, "compras@kwanzasul.ao"),
      make(2, "Grossista do Lobito, S.A.", "5401882304", "Lobito", "AO", 0, true, ""),
      make(3, "Embalagens Atlântico, Lda.", "PT509123456", "Lisboa", "PT", 60, true, "geral@atlantico.pt"),
      make(4, "Papelaria Central do Huambo", "5403119876", "Huambo", "AO", 15, false, ""),
  };
}

}  // namespace nimbora::suppliers
