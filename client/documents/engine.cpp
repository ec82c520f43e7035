#include "client/documents/engine.hpp"

#include <cmath>

#include "client/core/jsnumber.hpp"

namespace nimbora::documents {

std::string_view lineKindCode(LineKind k) {
  switch (k) {
    case LineKind::product: return "product";
    case LineKind::digital: return "digital";
    case LineKind::service: break;
  }
  return "service";
}

std::optional<LineKind> lineKindFromCode(std::string_view code) {
  if (code == "product") return LineKind::product;
  if (code == "digital") return LineKind::digital;
  if (code == "service") return LineKind::service;
  return std::nullopt;
}

std::string_view extraTaxTypeCode(ExtraTaxType t) {
  switch (t) {
    case ExtraTaxType::IS: return "IS";
    case ExtraTaxType::IEC: return "IEC";
    case ExtraTaxType::CEOC: break;
  }
  return "CEOC";
}

std::optional<ExtraTaxType> extraTaxTypeFromCode(std::string_view code) {
  if (code == "IS") return ExtraTaxType::IS;
  if (code == "IEC") return ExtraTaxType::IEC;
  if (code == "CEOC") return ExtraTaxType::CEOC;
  return std::nullopt;
}

// ---- Rounding ----

namespace {
constexpr double epsilon = 0x1p-52;  // Number.EPSILON
}

double roundMoney(double v) { return core::jsRound((v + epsilon) * 100) / 100; }

double roundTax(double v, RoundingMode mode) {
  const double cents = v * 100;
  const double r = (mode == RoundingMode::up ? std::ceil(cents - 1e-7) : std::floor(cents + 1e-7)) / 100;
  return r == 0 ? 0.0 : r;  // ceil of (-1, 0] is -0
}

double lineNet(const DocumentLine& line) {
  return roundMoney(line.quantity * line.unitPrice * (1 - line.discountPct / 100));
}

double extraTaxAmount(const ExtraTax& tax, double base, double quantity, RoundingMode mode) {
  if (tax.exemptionCode) return 0;
  if (tax.rate) return roundTax(base * *tax.rate / 100, mode);
  return roundTax(tax.amount.value_or(0.0) * quantity, mode);
}

// ---- The engine ----

namespace {

std::string_view textOr(const std::optional<std::string>& s) { return s ? std::string_view(*s) : std::string_view(); }

// Numbers are grouped as their decimal texts would be: equal values (0 and -0 too) and NaN
// with NaN.
bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
bool sameNumber(const std::optional<double>& a, const std::optional<double>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || sameNumber(*a, *b);
}

// An extra-tax group is keyed by type, code, rate, amount and exemption code, absent parts
// matching empty ones; the label is the first one seen.
bool sameExtraTaxGroup(const OtherTaxRow& g, const ExtraTax& t) {
  return g.type == t.type && textOr(g.code) == textOr(t.code) && sameNumber(g.rate, t.rate) &&
         sameNumber(g.amount, t.amount) && textOr(g.exemptionCode) == textOr(t.exemptionCode);
}

// A free-text line (no kind, no item) counts as a service.
bool isService(const DocumentLine& l) {
  if (l.kind) return *l.kind == LineKind::service;
  return !l.itemId || l.itemId->empty();
}

}  // namespace

void computeTotalsInto(Totals& out, std::span<const DocumentLine> lines, double globalDiscountPct,
                       double withholdingRate, RoundingMode mode, double vatWithholdingPct) {
  out.taxBreakdown.clear();
  out.otherTaxes.clear();
  out.lines.clear();
  out.lines.reserve(lines.size());

  const double g = 1 - globalDiscountPct / 100;
  double grossSum = 0, lineDiscountSum = 0, netSum = 0, baseSum = 0, vatSum = 0, extraSum = 0, serviceBase = 0;

  for (const DocumentLine& l : lines) {
    const double amount = l.quantity * l.unitPrice;
    const double gross = roundMoney(amount);
    const double net = roundMoney(amount * (1 - l.discountPct / 100));  // not from the rounded gross
    const double base = roundMoney(net * g);
    const double vat = roundTax(base * l.taxRate / 100, mode);

    LineTotals& lt = out.lines.emplace_back();
    if (l.extraTaxes) {
      for (const ExtraTax& t : *l.extraTaxes) {
        const double x = extraTaxAmount(t, base, l.quantity, mode);
        OtherTaxRow* group = nullptr;
        for (OtherTaxRow& o : out.otherTaxes)
          if (sameExtraTaxGroup(o, t)) {
            group = &o;
            break;
          }
        if (!group) {
          group = &out.otherTaxes.emplace_back();
          group->type = t.type;
          group->code = t.code;
          group->label = t.label;
          group->rate = t.rate;
          group->amount = t.amount;
          group->exemptionCode = t.exemptionCode;
        }
        // Extra taxes sit on the line base and never enter the VAT base.
        group->base += base;
        group->tax += x;
        extraSum += x;
        lt.extra.push_back(x);
      }
    }
    lt.gross = gross;
    lt.net = net;
    lt.settlement = roundMoney(gross - base);
    lt.base = base;
    lt.tax = vat;

    grossSum += gross;
    lineDiscountSum += gross - net;
    netSum += net;
    baseSum += base;
    vatSum += vat;
    if (isService(l)) serviceBase += base;

    // VAT groups: by rate, and at rate 0 also by exemption code.
    const bool exempt = l.taxRate == 0;
    TaxBreakdownRow* row = nullptr;
    for (TaxBreakdownRow& r : out.taxBreakdown)
      if (sameNumber(r.rate, l.taxRate) && (!exempt || textOr(r.exemptionCode) == textOr(l.exemptionCode))) {
        row = &r;
        break;
      }
    if (!row) {
      row = &out.taxBreakdown.emplace_back();
      row->rate = l.taxRate;
      if (exempt) row->exemptionCode = l.exemptionCode;
    }
    row->base += base;
    row->tax += vat;
  }

  for (TaxBreakdownRow& r : out.taxBreakdown) {
    r.base = roundMoney(r.base);
    r.tax = roundMoney(r.tax);
  }
  // Highest rate first; equal rates keep first appearance (stable insertion sort, few rows).
  auto& rows = out.taxBreakdown;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    std::size_t j = i;
    while (j > 0 && rows[j - 1].rate < rows[j].rate) {
      std::swap(rows[j - 1], rows[j]);
      --j;
    }
  }

  out.net = roundMoney(baseSum);
  out.vat = roundMoney(vatSum);
  out.tax = roundMoney(out.vat + extraSum);
  out.total = roundMoney(out.net + out.tax);
  for (OtherTaxRow& o : out.otherTaxes) {
    o.base = roundMoney(o.base);
    o.tax = roundMoney(o.tax);
  }
  out.vatWithheld = roundMoney(out.vat * vatWithholdingPct / 100);
  out.withholdingBase = roundMoney(serviceBase);
  out.withholding = roundMoney(out.withholdingBase * withholdingRate / 100 + out.vatWithheld);
  out.gross = roundMoney(grossSum);
  out.lineDiscounts = roundMoney(lineDiscountSum);
  out.globalDiscount = roundMoney(netSum - out.net);
  out.payable = roundMoney(out.total - out.withholding);
}

Totals computeTotals(std::span<const DocumentLine> lines, double globalDiscountPct, double withholdingRate,
                     RoundingMode mode, double vatWithholdingPct) {
  Totals t;
  computeTotalsInto(t, lines, globalDiscountPct, withholdingRate, mode, vatWithholdingPct);
  return t;
}

// ---- Withholdings ----

std::vector<WithholdingEntry> withholdingsFor(const WithholdingTerms& terms, const Totals& totals) {
  if (!terms.withholdings.empty()) return {terms.withholdings.begin(), terms.withholdings.end()};
  std::vector<WithholdingEntry> out;
  const double amount = roundMoney(totals.withholdingBase * terms.withholdingRate / 100);
  if (terms.withholdingRate > 0 && amount > 0)
    out.push_back({terms.withholdingType.empty() ? std::string("II") : std::string(terms.withholdingType),
                   "Retenção na fonte " + percentText(terms.withholdingRate), amount});
  if (terms.vatWithholdingPct > 0 && totals.vatWithheld > 0)
    out.push_back({"IVA", "IVA cativo " + percentText(terms.vatWithholdingPct), totals.vatWithheld});
  return out;
}

void ReceiptWithholdingSum::add(std::span<const WithholdingEntry> entries, double ratio, double sign) {
  for (const WithholdingEntry& e : entries) {
    WithholdingEntry* acc = nullptr;
    for (WithholdingEntry& a : entries_)
      if (a.type == e.type) {
        acc = &a;
        break;
      }
    if (!acc) acc = &entries_.emplace_back(WithholdingEntry{e.type, e.type == "IVA" ? "IVA cativo" : "Retenção na fonte", 0});
    acc->amount = roundMoney(acc->amount + sign * roundMoney(e.amount * ratio));
  }
}

std::vector<WithholdingEntry> ReceiptWithholdingSum::result() const {
  std::vector<WithholdingEntry> out;
  for (const WithholdingEntry& e : entries_)
    if (std::fabs(e.amount) >= 0.005) out.push_back(e);
  return out;
}

double sumAmounts(std::span<const WithholdingEntry> entries) {
  double s = 0;
  for (const WithholdingEntry& e : entries) s += e.amount;
  return roundMoney(s);
}

// ---- Tax vocabulary ----

const ExemptionCode* findExemptionCode(std::string_view code) {
  for (const auto& e : exemptionCodes)
    if (e.code == code) return &e;
  return nullptr;
}

std::string exemptionChoiceLabel(const ExemptionChoice& choice) {
  return std::string(choice.code) + " · " + std::string(choice.description);
}

const TaxChoice* findTaxChoice(std::string_view code) {
  for (const auto& c : taxChoices)
    if (c.code == code) return &c;
  return nullptr;
}

std::string taxChoiceLabel(const TaxChoice& choice) {
  if (choice.kind == TaxKind::iva) return std::string(choice.label);
  return std::string(choice.code) + " " + std::string(choice.label);
}

TaxPolicy companyTaxPolicy(std::string_view taxCode) {
  const TaxChoice* c = findTaxChoice(taxCode);
  if (!c) c = &taxChoices[0];
  if (c->kind == TaxKind::exempt) return {TaxKind::exempt, 0, c->code};
  return {TaxKind::iva, c->rate.value_or(kDefaultVatRate), {}};
}

std::string_view regimeCode(TaxRegime r) {
  switch (r) {
    case TaxRegime::general: return "general";
    case TaxRegime::simplified: return "simplified";
    case TaxRegime::exclusion: break;
  }
  return "exclusion";
}

TaxRegime regimeOf(std::string_view taxCode) {
  if (taxCode == "M00") return TaxRegime::simplified;
  if (taxCode.starts_with('M')) return TaxRegime::exclusion;
  return TaxRegime::general;
}

std::optional<std::string_view> agtOverrideCode(std::string_view taxCode) {
  if (taxCode == "OUT") return std::string_view("OUT");
  return std::nullopt;
}

double rateOfEntry(const std::vector<TaxRate>& rates, std::string_view id) {
  for (const auto& r : rates)
    if (r.id == id) return r.rate;
  return kDefaultVatRate;
}

std::string taxRateLabel(double rate) { return rate == 0 ? std::string("Isento") : core::jsNumberText(rate) + "%"; }

constinit const std::array<WithholdingTypeOption, 9> withholdingTypes{{
    {"II", "II · Imposto Industrial"},
    {"IRT", "IRT · Imposto sobre os Rendimentos do Trabalho"},
    {"IP", "IP · Imposto Predial"},
    {"IAC", "IAC · Imposto sobre a Aplicação de Capitais"},
    {"IS", "IS · Imposto do Selo"},
    {"CFQA", "CFQA · Contribuição para a formação de quadros angolanos"},
    {"IRPC", "IRPC · Imposto sobre o rendimento das pessoas coletivas"},
    {"IRPS", "IRPS · Imposto sobre o rendimento das pessoas singulares"},
    {"OU", "OU · Outros"},
}};

std::string_view withholdingAccount(std::string_view type) { return type == "IVA" ? "34.5.8" : "34.1"; }

std::string_view saftWithholdingType(std::string_view type) {
  if (type == "IP") return "IPU";
  for (std::string_view kept : {"IRT", "II", "IS", "IVA", "IAC"})
    if (type == kept) return kept;
  return "OU";
}

std::string percentText(double v) {
  std::string s = core::jsNumberText(v);
  if (const auto dot = s.find('.'); dot != std::string::npos) s[dot] = ',';
  s.push_back('%');
  return s;
}

}  // namespace nimbora::documents
