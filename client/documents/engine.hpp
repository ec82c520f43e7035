#pragma once
// The tax and totals engine: every amount a document shows, stores, prints or reports comes from
// computeTotals. Amounts are doubles rounded to cents exactly as the backend rounds them
// (JavaScript number semantics), so the figures agree to the last bit wherever they are
// recomputed. Pure code: nothing here reads anything but its arguments.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/companies/company.hpp"
#include "client/documents/types.hpp"

namespace nimbora::documents {

// ---- Data ----

enum class LineKind : std::uint8_t { product, digital, service };
std::string_view lineKindCode(LineKind k);
std::optional<LineKind> lineKindFromCode(std::string_view code);

// IS stamp duty, IEC special consumption tax, CEOC.
enum class ExtraTaxType : std::uint8_t { IS, IEC, CEOC };
std::string_view extraTaxTypeCode(ExtraTaxType t);
std::optional<ExtraTaxType> extraTaxTypeFromCode(std::string_view code);

struct ExtraTax {
  ExtraTaxType type = ExtraTaxType::IS;
  std::optional<std::string> code;   // stamp-duty table entry or customs tariff code
  std::optional<std::string> label;
  std::optional<double> rate;        // percent of the line base; wins over amount
  std::optional<double> amount;      // fixed amount per unit of quantity
  std::optional<std::string> exemptionCode;  // when present the tax is zero
  bool operator==(const ExtraTax&) const = default;
};

struct DocumentLine {
  std::string id;
  std::optional<std::string> itemId;
  std::optional<std::string> code;
  std::optional<LineKind> kind;
  std::optional<std::vector<ExtraTax>> extraTaxes;
  std::string description;
  double quantity = 0;
  std::string unit = "Un";
  double unitPrice = 0;   // before any discount, without VAT
  double discountPct = 0;
  double taxRate = 0;     // IVA percent; 0 means exempt
  std::optional<std::string> exemptionCode;  // kept only when taxRate is 0
  bool operator==(const DocumentLine&) const = default;
};

struct WithholdingEntry {
  std::string type;  // a withholding type code, or IVA for captivated VAT
  std::string description;
  double amount = 0;
  bool operator==(const WithholdingEntry&) const = default;
};

struct TaxBreakdownRow {
  double rate = 0;
  double base = 0;
  double tax = 0;
  std::optional<std::string> exemptionCode;  // rate 0 only
  bool operator==(const TaxBreakdownRow&) const = default;
};

struct OtherTaxRow {
  ExtraTaxType type = ExtraTaxType::IS;
  std::optional<std::string> code;
  std::optional<std::string> label;
  std::optional<double> rate;
  std::optional<double> amount;
  double base = 0;
  double tax = 0;
  std::optional<std::string> exemptionCode;
  bool operator==(const OtherTaxRow&) const = default;
};

// Plain data: a result's rows copy as bytes and a reused result rewrites them in place. A line's
// extra-tax amounts live in Totals::extraAmounts (read them with Totals::extraOf).
struct LineTotals {
  double gross = 0;
  double net = 0;
  double settlement = 0;  // everything the line was discounted: its own and its share of the global one
  double base = 0;
  double tax = 0;
  std::uint32_t extraStart = 0;  // the line's first amount in Totals::extraAmounts
  std::uint32_t extraCount = 0;  // one per extra tax of the line
  bool operator==(const LineTotals&) const = default;
};

struct Totals {
  double gross = 0;
  double lineDiscounts = 0;
  double globalDiscount = 0;
  double net = 0;
  double tax = 0;  // VAT plus extra taxes
  double vat = 0;
  double withholding = 0;  // withholding on services plus captivated VAT
  double withholdingBase = 0;
  double vatWithheld = 0;
  double total = 0;    // net + tax; not reduced by withholdings
  double payable = 0;  // total − withholding
  std::vector<TaxBreakdownRow> taxBreakdown;  // highest rate first
  std::vector<OtherTaxRow> otherTaxes;        // first-appearance order
  std::vector<LineTotals> lines;              // one per input line, same order
  std::vector<double> extraAmounts;           // the lines' extra taxes, line after line
  // The amounts of line i's extra taxes, in the order of its extraTaxes.
  std::span<const double> extraOf(std::size_t i) const {
    return {extraAmounts.data() + lines[i].extraStart, lines[i].extraCount};
  }
  bool operator==(const Totals&) const = default;
};

// ---- Rounding ----

enum class RoundingMode : std::uint8_t { up, down };

// Cents, halves toward +infinity, after a 2^-52 nudge that lifts values such as 1.005 (stored
// just below the half) over it. Every amount the engine stores goes through it.
double roundMoney(double v);
// A tax amount to the next cent (mode up), unless within 1e-7 of a whole cent already, so that
// 35 × 14 / 100 stays 4.90 although its binary product lies a hair above 490. Never -0.
double roundTax(double v, RoundingMode mode = RoundingMode::up);

double lineNet(const DocumentLine& line);
double extraTaxAmount(const ExtraTax& tax, double base, double quantity, RoundingMode mode = RoundingMode::up);

// ---- The engine ----

Totals computeTotals(std::span<const DocumentLine> lines, double globalDiscountPct, double withholdingRate,
                     RoundingMode mode = RoundingMode::up, double vatWithholdingPct = 0);
// Same, reusing the vectors of `out` (loops over many documents keep their capacity).
void computeTotalsInto(Totals& out, std::span<const DocumentLine> lines, double globalDiscountPct,
                       double withholdingRate, RoundingMode mode = RoundingMode::up, double vatWithholdingPct = 0);

// What withholdingsOf reads from a document.
struct WithholdingTerms {
  double withholdingRate = 0;
  std::string_view withholdingType;  // empty reads II
  double vatWithholdingPct = 0;
  std::span<const WithholdingEntry> withholdings;  // the stored list; empty when none
};
std::vector<WithholdingEntry> withholdingsFor(const WithholdingTerms& terms, const Totals& totals);

// Accumulates the retained shares that a receipt carries, per withholding type.
class ReceiptWithholdingSum {
 public:
  // The withheld entries of one settled document, scaled by ratio and signed (−1 for an NC).
  void add(std::span<const WithholdingEntry> entries, double ratio, double sign);
  // First-appearance order, entries below 0.005 in absolute value dropped.
  std::vector<WithholdingEntry> result() const;

 private:
  std::vector<WithholdingEntry> entries_;
};

double sumAmounts(std::span<const WithholdingEntry> entries);

// Document-level forms. `Doc` is any record with the document fields of these names: `type`
// (DocumentType or code), `lines`, `globalDiscountPct`, `withholdingRate`, `withholdingType`,
// `vatWithholdingPct`, `withholdings` and `total`; optional fields may be std::optional.
template <class Doc>
Totals documentTotals(const Doc& doc);
template <class Doc>
std::vector<WithholdingEntry> withholdingsOf(const Doc& doc, const Totals& totals);
template <class Doc>
std::vector<WithholdingEntry> withholdingsOf(const Doc& doc);
// `settled` is a range of pairs (document or pointer to it, amount the receipt settles on it).
template <class Range>
std::vector<WithholdingEntry> receiptWithholdings(const Range& settled);

// ---- Tax vocabulary ----

struct ExemptionCode {
  std::string_view code;
  std::string_view mention;  // printed on documents after the code
  std::string_view detail;   // the exempt operation; empty for M00, M02, M04
};
extern const std::array<ExemptionCode, 38> exemptionCodes;
const ExemptionCode* findExemptionCode(std::string_view code);

struct ExemptionChoice {
  std::string_view code;
  std::string_view description;  // the mention
};
extern const std::array<ExemptionChoice, 38> exemptionChoices;
// "M10 · Isento nos termos…", as the line's exemption selector shows it.
std::string exemptionChoiceLabel(const ExemptionChoice& choice);

enum class TaxKind : std::uint8_t { iva, exempt };

struct TaxChoice {
  std::string_view code;
  std::string_view label;
  TaxKind kind;
  std::optional<double> rate;  // iva choices only
  std::optional<std::string_view> detail;  // exempt choices with a detail
};
extern const std::array<TaxChoice, 42> taxChoices;  // IVA14, IVA7, IVA5, OUT, then the exemptions

const TaxChoice* findTaxChoice(std::string_view code);
std::string taxChoiceLabel(const TaxChoice& choice);

// The general VAT rate: what a line sells with when neither the company nor the item says otherwise.
inline constexpr double kDefaultVatRate = 14;

struct TaxPolicy {
  TaxKind kind = TaxKind::iva;
  double rate = kDefaultVatRate;  // iva policy
  std::string_view code;      // exempt policy: the company's exemption code
  bool operator==(const TaxPolicy&) const = default;
};
TaxPolicy companyTaxPolicy(std::string_view taxCode);
template <class Company>
  requires requires(const Company& c) { c.taxCode; }
TaxPolicy companyTaxPolicy(const Company& company);

enum class TaxRegime : std::uint8_t { general, simplified, exclusion };
std::string_view regimeCode(TaxRegime r);
TaxRegime regimeOf(std::string_view taxCode);
std::optional<std::string_view> agtOverrideCode(std::string_view taxCode);

constexpr DocumentType receiptTypeFor(bool cashVat) { return cashVat ? DocumentType::RC : DocumentType::RG; }
template <class Company>
  requires requires(const Company& c) { c.cashVat; }
DocumentType receiptTypeFor(const Company& company) {
  return receiptTypeFor(static_cast<bool>(company.cashVat));
}

// A company's tax-rate entry (its record's); `agtCode` is the AGT tax code for that rate when set.
using companies::TaxRate;
// The rate list of a new company: iva14, iva7, iva5, iva0.
using companies::defaultTaxRates;
// The rate of the entry `id` of a company's list; the general rate when the list has no such entry.
double rateOfEntry(const std::vector<TaxRate>& rates, std::string_view id);
// How a line's rate selector shows a rate: "Isento" for 0, else "14%".
std::string taxRateLabel(double rate);

struct WithholdingTypeOption {
  std::string_view value;
  std::string_view label;
};
extern const std::array<WithholdingTypeOption, 9> withholdingTypes;
inline constexpr std::array<double, 3> vatCaptivationRates{0, 50, 100};

// PGC-AO account of a withheld amount: 34.5.8 for IVA, 34.1 for the others.
std::string_view withholdingAccount(std::string_view type);
// The SAF-T (AO) withholding type: IP becomes IPU, IRT II IS IVA IAC stay, the rest is OU.
std::string_view saftWithholdingType(std::string_view type);
// Shortest decimal text with a decimal comma and a percent sign: 6.5 -> "6,5%".
std::string percentText(double v);

// ---- template definitions ----

namespace detail {
inline double numberOf(double v) { return v; }
inline double numberOf(const std::optional<double>& v) { return v.value_or(0.0); }
inline std::span<const WithholdingEntry> entriesOf(const std::vector<WithholdingEntry>& v) { return v; }
inline std::span<const WithholdingEntry> entriesOf(const std::optional<std::vector<WithholdingEntry>>& v) {
  return v ? std::span<const WithholdingEntry>(*v) : std::span<const WithholdingEntry>();
}
inline std::span<const DocumentLine> linesOf(const std::vector<DocumentLine>& v) { return v; }
inline std::span<const DocumentLine> linesOf(const std::optional<std::vector<DocumentLine>>& v) {
  return v ? std::span<const DocumentLine>(*v) : std::span<const DocumentLine>();
}
template <class T>
const T& deref(const T& v) {
  return v;
}
template <class T>
const T& deref(const T* p) {
  return *p;
}
}  // namespace detail

template <class Doc>
Totals documentTotals(const Doc& doc) {
  return computeTotals(detail::linesOf(doc.lines), detail::numberOf(doc.globalDiscountPct),
                       detail::numberOf(doc.withholdingRate), RoundingMode::up,
                       detail::numberOf(doc.vatWithholdingPct));
}

template <class Doc>
std::vector<WithholdingEntry> withholdingsOf(const Doc& doc, const Totals& totals) {
  WithholdingTerms terms;
  terms.withholdingRate = detail::numberOf(doc.withholdingRate);
  terms.withholdingType = detail::textOf(doc.withholdingType);
  terms.vatWithholdingPct = detail::numberOf(doc.vatWithholdingPct);
  terms.withholdings = detail::entriesOf(doc.withholdings);
  return withholdingsFor(terms, totals);
}

template <class Doc>
std::vector<WithholdingEntry> withholdingsOf(const Doc& doc) {
  // A stored list wins; only compute the totals when they are needed.
  if (!detail::entriesOf(doc.withholdings).empty()) {
    const auto stored = detail::entriesOf(doc.withholdings);
    return {stored.begin(), stored.end()};
  }
  return withholdingsOf(doc, documentTotals(doc));
}

template <class Range>
std::vector<WithholdingEntry> receiptWithholdings(const Range& settled) {
  ReceiptWithholdingSum sum;
  for (const auto& [document, amount] : settled) {
    const auto& doc = detail::deref(document);
    const double total = detail::numberOf(doc.total);
    if (!(total > 0)) continue;
    const double sign = detail::typeOf(doc.type) == DocumentType::NC ? -1.0 : 1.0;
    sum.add(withholdingsOf(doc), static_cast<double>(amount) / total, sign);
  }
  return sum.result();
}

template <class Company>
  requires requires(const Company& c) { c.taxCode; }
TaxPolicy companyTaxPolicy(const Company& company) {
  return companyTaxPolicy(documents::detail::textOf(company.taxCode));
}

}  // namespace nimbora::documents
