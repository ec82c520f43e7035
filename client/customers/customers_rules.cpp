// Tax numbers, countries, withholding at source and the current account: pure rules shared
// by the customer screens, the document editor, the point of sale and the fiscal outputs.
#include <algorithm>
#include <array>
#include <cctype>

#include "client/core/text.hpp"
#include "client/customers/customers.hpp"
#include "client/customers/customers_store.hpp"

namespace nimbora::customers {

namespace {

using documents::DocumentStatus;
using documents::DocumentType;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Only ASCII 'A' to 'Z'. Callers upper-case first, so lower-case input still passes after
// trimUpper.
bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

// ASCII upper case; other bytes (UTF-8 sequences) unchanged.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Trims by the JavaScript rules and then upper-cases; the validators check this form, so ' ab12 '
// is read as 'AB12'.
std::string trimUpper(std::string_view text) { return upper(core::jsTrim(text)); }

// Removes the JavaScript white space characters (ASCII and the Unicode spaces of pasted text).
std::string withoutSpace(std::string_view text, std::string_view alsoDrop) {
  std::string out;
  // Walks the text one UTF-8 sequence at a time, taking the length (1 to 4) from the lead byte. A
  // sequence that would run past the end, or a stray continuation byte, counts as one byte, so the
  // loop always advances.
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + len > text.size()) len = 1;
    const std::string_view piece = text.substr(i, len);
    char32_t cp = c;
    if (len == 2) cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(piece[1]) & 0x3Fu);
    // Two- and three-byte sequences are decoded to their code point for the space test; the
    // JavaScript spaces beyond ASCII all fall in that range.
    if (len == 3)
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(piece[1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(piece[2]) & 0x3Fu);
    // Characters in alsoDrop are matched only as single bytes, so they must be ASCII.
    const bool drop = core::isJsSpace(cp) || (len == 1 && alsoDrop.find(piece[0]) != std::string_view::npos);
    if (!drop) out.append(piece);
    i += len;
  }
  return out;
}

// Each entry is a code and its Portuguese name. normalizeCountry compares names after foldText and
// returns the first match.
constexpr std::array<Country, 31> kCountries{{
    {"AO", "Angola"},
    {"PT", "Portugal"},
    {"BR", "Brasil"},
    {"NA", "Namíbia"},
    {"ZA", "África do Sul"},
    {"CD", "República Democrática do Congo"},
    {"CG", "República do Congo"},
    {"ZM", "Zâmbia"},
    {"MZ", "Moçambique"},
    {"CV", "Cabo Verde"},
    {"ST", "São Tomé e Príncipe"},
    {"GW", "Guiné-Bissau"},
    {"TL", "Timor-Leste"},
    {"CN", "China"},
    {"US", "Estados Unidos"},
    {"GB", "Reino Unido"},
    {"FR", "França"},
    {"ES", "Espanha"},
    {"IT", "Itália"},
    {"DE", "Alemanha"},
    {"NL", "Países Baixos"},
    {"BE", "Bélgica"},
    {"CH", "Suíça"},
    {"AE", "Emirados Árabes Unidos"},
    {"IN", "Índia"},
    {"TR", "Turquia"},
    {"NG", "Nigéria"},
    {"CM", "Camarões"},
    {"GA", "Gabão"},
    {"KE", "Quénia"},
    {"TZ", "Tanzânia"},
}};

bool isLetterOrDigit(char c) { return isDigit(c) || isUpperLetter(c); }

}  // namespace

// Angolan numbers also lose '.', '-' and '/': ' 500.012-3456 ' with 'AO' gives '5000123456', while
// other countries keep the punctuation. The country must already be the code, so 'Angola' does not
// count as 'AO' here.
std::string normalizeNif(std::string_view nif, std::string_view country) {
  const bool angola = country == "AO";
  return upper(withoutSpace(nif, angola ? std::string_view(".-/") : std::string_view()));
}

bool isValidAngolanNif(std::string_view nif) {
  const std::string s = trimUpper(nif);
  // Either ten digits, or fourteen characters with letters at positions 9 and 10 (zero-based) and
  // digits everywhere else, as in the message's '000000000AA000'. Only the ends are trimmed.
  if (s.size() == 10) return std::all_of(s.begin(), s.end(), isDigit);
  if (s.size() == 14) {
    for (std::size_t i = 0; i < 14; ++i) {
      const bool ok = (i >= 9 && i < 11) ? isUpperLetter(s[i]) : isDigit(s[i]);
      if (!ok) return false;
    }
    return true;
  }
  return false;
}

bool isValidForeignTaxId(std::string_view taxId) {
  const std::string s = trimUpper(taxId);
  // Between 2 and 50 bytes after trimming. The first must be a letter or digit, and later ones may
  // also be '.', '/' or '-'. Non-ASCII letters fail, because the tests are ASCII.
  if (s.size() < 2 || s.size() > 50 || !isLetterOrDigit(s[0])) return false;
  return std::all_of(s.begin() + 1, s.end(),
                     [](char c) { return isLetterOrDigit(c) || c == '.' || c == '/' || c == '-'; });
}

bool isCompanyNif(std::string_view nif) {
  // Trims but neither upper-cases nor strips punctuation: '5000123456' is a company number, while
  // '500.012.3456' and '4000123456' are not.
  const std::string s = core::jsTrim(nif);
  return s.size() == 10 && s[0] == '5' && std::all_of(s.begin(), s.end(), isDigit);
}

std::span<const Country> countries() { return kCountries; }

std::string normalizeCountry(std::string_view text) {
  // Any two letters are taken as a code and upper-cased without checking the table, so 'xx'
  // becomes 'XX'. Otherwise the folded text must equal a folded name ('PORTUGAL' gives 'PT'), and
  // an empty or unknown name falls back to 'AO'.
  const std::string s = core::jsTrim(text);
  if (s.size() == 2 && std::isalpha(static_cast<unsigned char>(s[0])) &&
      std::isalpha(static_cast<unsigned char>(s[1])))
    return upper(s);
  const std::string key = foldText(s);
  for (const auto& c : kCountries)
    if (foldText(c.name) == key) return std::string(c.code);
  return "AO";
}

std::string countryName(std::string_view text) {
  // An unknown name becomes 'AO' and so shows as 'Angola'. Only a two-letter code missing from the
  // table returns the caller's text unchanged.
  const std::string code = normalizeCountry(text);
  for (const auto& c : kCountries)
    if (c.code == code) return std::string(c.name);
  return std::string(text);
}

bool withholdsAtSource(const std::optional<bool>& withholds, std::string_view country,
                       const std::optional<std::string>& nif) {
  // An explicit customer setting wins, whether true or false. Without one, only an Angolan
  // customer (an empty country counts as Angolan) with a company NIF withholds.
  if (withholds) return *withholds;
  return normalizeCountry(country) == "AO" && nif && isCompanyNif(*nif);
}

WithholdingAtSource withholdingAtSource(std::string_view tenantNif, const Customer& customer) {
  WithholdingAtSource out;
  out.withholds = withholdsAtSource(customer.withholds, customer.country, customer.nif);
  // The rate is 6.5 when the customer withholds and 0 otherwise. The type follows the tenant's own
  // NIF, not the customer's.
  out.rate = out.withholds ? 6.5 : 0;
  out.type = isCompanyNif(tenantNif) ? "II" : "IRT";
  return out;
}

std::optional<Customer> findDuplicateNif(CustomerService& service, core::Context& ctx, std::string_view nif,
                                         std::string_view exceptId) {
  // Trimmed and upper-cased like a stored NIF. Anything shorter than 9 characters is not searched,
  // so a partly typed NIF finds nothing.
  const std::string wanted = trimUpper(nif);
  if (wanted.size() < 9) return std::nullopt;
  // The list narrows by folded search text. The exact comparison then drops partial matches and
  // exceptId, and the first match in list order is returned.
  for (auto& c : service.list(ctx, wanted))
    if (c.nif && upper(*c.nif) == wanted && c.id != exceptId) return std::move(c);
  return std::nullopt;
}

Statement computeStatement(std::vector<documents::Document> docs, const std::string& today) {
  // Only these types reach the statement, and drafts and voided documents are removed as well.
  static constexpr documents::TypeSet kept{DocumentType::FT, DocumentType::FR, DocumentType::ND, DocumentType::TV,
                                           DocumentType::FG, DocumentType::GF, DocumentType::AF, DocumentType::NC,
                                           DocumentType::RC, DocumentType::RG, DocumentType::AR};
  std::erase_if(docs, [](const documents::Document& d) {
    return d.status == DocumentStatus::draft || d.status == DocumentStatus::void_ || !kept.contains(d.type);
  });
  // Stable sort by issue date, then by creation time, so same-day documents follow the order they
  // were made in, and exact ties keep the input order.
  std::stable_sort(docs.begin(), docs.end(), [](const auto& a, const auto& b) {
    if (a.issueDate != b.issueDate) return a.issueDate < b.issueDate;
    return a.createdAt < b.createdAt;
  });
  Statement out;
  double running = 0;
  for (const auto& d : docs) {
    const bool receipt = documents::receiptTypes.contains(d.type);
    // A revenue type is a debit, and a credit note, receipt or paid-on-issue type is a credit. A
    // type in both sets posts equal debit and credit, which leaves the running balance unchanged.
    // A revenue document of 100 followed by a receipt of 40 gives running balances of 100 and then
    // 60.
    const double debit = documents::revenueTypes.contains(d.type) ? d.total : 0;
    const double credit =
        (d.type == DocumentType::NC || receipt || documents::paidOnIssueTypes.contains(d.type)) ? d.total : 0;
    running += debit - credit;
    out.entries.push_back({d.id, d.issueDate, d.fullNumber,
                           receipt ? "Recebimento" : d.type == DocumentType::NC ? "Nota de crédito" : "Venda", debit,
                           credit, running});
    if (documents::revenueTypes.contains(d.type)) out.balance.invoiced += d.total;
    if (receipt || documents::paidOnIssueTypes.contains(d.type)) out.balance.paid += d.total;
    // Outstanding and overdue count payable types only, as total minus paid. The due date is
    // compared with today as a string, so both must use a format where text order is date order.
    // An empty due date is never overdue.
    if (documents::payableTypes.contains(d.type)) {
      out.balance.outstanding += d.total - d.paid;
      if (!d.dueDate.empty() && d.dueDate < today) out.balance.overdue += d.total - d.paid;
    }
  }
  return out;
}

}  // namespace nimbora::customers
