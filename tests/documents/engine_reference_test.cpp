// The engine against a plain implementation of the same rules (vectors searched by value, codes
// compared as text), over random documents: every amount must agree to the bit, -0 and NaN
// included, so that the engine's fast paths (interned codes, inline group tables, skipped
// divisions) can never change a figure. The generator leans on what those paths could get
// wrong: more distinct rates and codes than an inline table holds, absent against empty codes,
// -0 and NaN rates, more extra taxes on a line than it keeps inline, and one reused result.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "client/documents/engine.hpp"

using namespace nimbora::documents;

namespace {

// ---- The reference ----

double refRoundMoney(double v) {
  // The 2^-52 nudge lifts values stored just below a half cent, such as 1.005, onto the half; a
  // fraction of exactly 0.5 then goes up, so -12.5 cents floors to -13 and returns -0.12.
  const double x = (v + 0x1p-52) * 100;
  const double f = std::floor(x);
  return (x - f >= 0.5 ? f + 1.0 : f) / 100;
}

double refRoundTax(double v, RoundingMode mode) {
  const double cents = v * 100;
  // The 1e-7 slack keeps float noise from adding or losing a cent: 4.9 × 100 lies a hair above 490
  // and still ceils to 490.
  const double r = (mode == RoundingMode::up ? std::ceil(cents - 1e-7) : std::floor(cents + 1e-7)) / 100;
  // ceil of a small negative yields -0; comparing with zero turns it into +0, while NaN passes
  // through unchanged.
  return r == 0 ? 0.0 : r;
}

// Absent and empty codes compare as the same text, so they share a row.
std::string text(const std::optional<std::string>& s) { return s.value_or(""); }
// NaN matches NaN so NaN rates group together; -0 == 0, so -0 and 0 share a row too.
bool sameNum(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
bool sameNum(const std::optional<double>& a, const std::optional<double>& b) {
  return a.has_value() == b.has_value() && (!a || sameNum(*a, *b));
}

Totals reference(const std::vector<DocumentLine>& lines, double globalDiscountPct, double withholdingRate,
                 RoundingMode mode, double vatWithholdingPct) {
  Totals out;
  // g is the factor left after the global discount: 100 gives 0, -0 gives 1, and 150 gives -0.5.
  const double g = 1 - globalDiscountPct / 100;
  double grossSum = 0, lineDiscountSum = 0, netSum = 0, baseSum = 0, vatSum = 0, extraSum = 0, serviceBase = 0;
  for (const DocumentLine& l : lines) {
    LineTotals lt;
    const double amount = l.quantity * l.unitPrice;
    lt.gross = refRoundMoney(amount);
    // The net comes from the unrounded amount, not from the rounded gross, so 0.125 at 50% off
    // gives 0.06, not 0.07.
    lt.net = refRoundMoney(amount * (1 - l.discountPct / 100));
    lt.base = refRoundMoney(lt.net * g);
    lt.tax = refRoundTax(lt.base * l.taxRate / 100, mode);
    // Settlement is what lies between gross and base, so the two add back to gross.
    lt.settlement = refRoundMoney(lt.gross - lt.base);
    // A line's extra amounts lie together in out.extraAmounts, starting at extraStart and counting
    // extraCount.
    lt.extraStart = static_cast<std::uint32_t>(out.extraAmounts.size());
    for (const ExtraTax& t : l.extraTaxes.value_or(std::vector<ExtraTax>{})) {
      // Exemption wins over a rate, a present rate (even 0 or -0) wins over a fixed amount, and a
      // fixed amount is multiplied by the quantity, with absence counting as 0.
      const double x = t.exemptionCode ? 0
                       : t.rate        ? refRoundTax(lt.base * *t.rate / 100, mode)
                                       : refRoundTax(t.amount.value_or(0) * l.quantity, mode);
      // Linear search for a row with the same type, code, rate, amount and exemption; the label is
      // no part of the key.
      std::size_t i = 0;
      while (i < out.otherTaxes.size() &&
             !(out.otherTaxes[i].type == t.type && text(out.otherTaxes[i].code) == text(t.code) &&
               sameNum(out.otherTaxes[i].rate, t.rate) && sameNum(out.otherTaxes[i].amount, t.amount) &&
               text(out.otherTaxes[i].exemptionCode) == text(t.exemptionCode)))
        ++i;
      if (i == out.otherTaxes.size())
        out.otherTaxes.push_back({t.type, t.code, t.label, t.rate, t.amount, 0, 0, t.exemptionCode});
      // Row base and tax are summed unrounded and rounded once after all lines.
      out.otherTaxes[i].base += lt.base;
      out.otherTaxes[i].tax += x;
      extraSum += x;
      out.extraAmounts.push_back(x);
      ++lt.extraCount;
    }
    grossSum += lt.gross;
    lineDiscountSum += lt.gross - lt.net;
    netSum += lt.net;
    baseSum += lt.base;
    vatSum += lt.tax;
    // An explicit kind decides; without one, a line with no item id or an empty one counts as a
    // service.
    const bool service = l.kind ? *l.kind == LineKind::service : !l.itemId || l.itemId->empty();
    if (service) serviceBase += lt.base;
    // -0 counts as exempt, NaN does not.
    const bool exempt = l.taxRate == 0;
    std::size_t i = 0;
    // Taxed rows match on rate alone; exempt rows must also match the exemption code as text.
    while (i < out.taxBreakdown.size() &&
           !(sameNum(out.taxBreakdown[i].rate, l.taxRate) &&
             (!exempt || text(out.taxBreakdown[i].exemptionCode) == text(l.exemptionCode))))
      ++i;
    if (i == out.taxBreakdown.size())
      out.taxBreakdown.push_back({l.taxRate, 0, 0, exempt ? l.exemptionCode : std::nullopt});
    out.taxBreakdown[i].base += lt.base;
    out.taxBreakdown[i].tax += lt.tax;
    out.lines.push_back(lt);
  }
  for (auto& r : out.taxBreakdown) r = {r.rate, refRoundMoney(r.base), refRoundMoney(r.tax), r.exemptionCode};
  // Highest rate first, ties in first appearance; a NaN row stays where it is.
  auto& rows = out.taxBreakdown;
  // Swapping only while the earlier rate is strictly lower keeps equal rates in order; every
  // comparison with NaN is false, which is why a NaN row stops the pass.
  for (std::size_t i = 1; i < rows.size(); ++i)
    for (std::size_t j = i; j > 0 && rows[j - 1].rate < rows[j].rate; --j) std::swap(rows[j - 1], rows[j]);
  for (auto& o : out.otherTaxes) {
    o.base = refRoundMoney(o.base);
    o.tax = refRoundMoney(o.tax);
  }
  // The document net is the sum of line bases, after the global discount.
  out.net = refRoundMoney(baseSum);
  out.vat = refRoundMoney(vatSum);
  // The rounded VAT joins the extra taxes' unrounded sum before one final rounding.
  out.tax = refRoundMoney(out.vat + extraSum);
  out.total = refRoundMoney(out.net + out.tax);
  out.vatWithheld = refRoundMoney(out.vat * vatWithholdingPct / 100);
  out.withholdingBase = refRoundMoney(serviceBase);
  // Service withholding and captivated VAT are added before rounding, so withholding is rounded
  // once.
  out.withholding = refRoundMoney(out.withholdingBase * withholdingRate / 100 + out.vatWithheld);
  out.gross = refRoundMoney(grossSum);
  out.lineDiscounts = refRoundMoney(lineDiscountSum);
  // The global discount is derived as a difference, so gross minus both discounts gives net.
  out.globalDiscount = refRoundMoney(netSum - out.net);
  out.payable = refRoundMoney(out.total - out.withholding);
  return out;
}

// ---- Bitwise comparison ----

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The first field that differs, or empty. Names are built only for a difference.
class Diff {
 public:
  // Sets the context named in a later message; at(nullptr, 0) clears it.
  void at(const char* part, std::size_t index) {
    part_ = part;
    index_ = index;
  }
  void num(const char* what, double a, double b) {
    // Comparing bit patterns tells -0 from +0, which == would not.
    if (bits(a) != bits(b)) {
      std::ostringstream s;
      // 17 significant digits print any two different doubles differently.
      s.precision(17);
      s << a << " vs " << b;
      flag(what, s.str());
    }
  }
  void num(const char* what, const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value()) flag(what, "presence");
    else if (a) num(what, *a, *b);
  }
  void str(const char* what, const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a != b) flag(what, "'" + a.value_or("<none>") + "' vs '" + b.value_or("<none>") + "'");
  }
  void flag(const char* what, const std::string& how) {
    // Only the first difference is kept, and its text is built only then.
    if (found_.empty())
      found_ = (part_ ? std::string(part_) + " " + std::to_string(index_) + " " : std::string()) + what + ": " + how;
  }
  const std::string& found() const { return found_; }

 private:
  const char* part_ = nullptr;
  std::size_t index_ = 0;
  std::string found_;
};

// Compares document fields, then lines, breakdown rows and other tax rows, in that order, and
// returns the first difference found.
std::string firstDifference(const Totals& a, const Totals& b) {
  Diff d;
  // Pointers to members let one loop compare every document field by name.
  const std::pair<const char*, double Totals::*> fields[] = {
      {"gross", &Totals::gross},       {"lineDiscounts", &Totals::lineDiscounts},
      {"globalDiscount", &Totals::globalDiscount}, {"net", &Totals::net},
      {"tax", &Totals::tax},           {"vat", &Totals::vat},
      {"withholding", &Totals::withholding}, {"withholdingBase", &Totals::withholdingBase},
      {"vatWithheld", &Totals::vatWithheld}, {"total", &Totals::total},
      {"payable", &Totals::payable},
  };
  for (const auto& [name, field] : fields) d.num(name, a.*field, b.*field);
  // A count mismatch is flagged, yet the common prefix is still compared.
  if (a.lines.size() != b.lines.size()) d.flag("lines", "count");
  for (std::size_t i = 0; i < a.lines.size() && i < b.lines.size(); ++i) {
    const auto& x = a.lines[i];
    const auto& y = b.lines[i];
    d.at("line", i);
    d.num("gross", x.gross, y.gross);
    d.num("net", x.net, y.net);
    d.num("settlement", x.settlement, y.settlement);
    d.num("base", x.base, y.base);
    d.num("tax", x.tax, y.tax);
    const auto xe = a.extraOf(i), ye = b.extraOf(i);
    if (xe.size() != ye.size()) d.flag("extra", "count");
    for (std::size_t k = 0; k < xe.size() && k < ye.size(); ++k) d.num("extra", xe[k], ye[k]);
  }
  // Clears the line context so a later count message carries no stale index.
  d.at(nullptr, 0);
  if (a.taxBreakdown.size() != b.taxBreakdown.size()) d.flag("breakdown", "row count");
  for (std::size_t i = 0; i < a.taxBreakdown.size() && i < b.taxBreakdown.size(); ++i) {
    const auto& x = a.taxBreakdown[i];
    const auto& y = b.taxBreakdown[i];
    d.at("breakdown row", i);
    d.num("rate", x.rate, y.rate);
    d.num("base", x.base, y.base);
    d.num("tax", x.tax, y.tax);
    d.str("exemption", x.exemptionCode, y.exemptionCode);
  }
  d.at(nullptr, 0);
  if (a.otherTaxes.size() != b.otherTaxes.size()) d.flag("other taxes", "count");
  for (std::size_t i = 0; i < a.otherTaxes.size() && i < b.otherTaxes.size(); ++i) {
    const auto& x = a.otherTaxes[i];
    const auto& y = b.otherTaxes[i];
    d.at("other tax", i);
    if (x.type != y.type) d.flag("type", "differs");
    d.str("code", x.code, y.code);
    d.str("label", x.label, y.label);
    d.num("rate", x.rate, y.rate);
    d.num("amount", x.amount, y.amount);
    d.num("base", x.base, y.base);
    d.num("tax", x.tax, y.tax);
    d.str("exemption", x.exemptionCode, y.exemptionCode);
  }
  return d.found();
}

// ---- Random documents ----

struct Doc {
  std::vector<DocumentLine> lines;
  double globalDiscountPct = 0;
  double withholdingRate = 0;
  RoundingMode mode = RoundingMode::up;
  double vatWithholdingPct = 0;
};

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  Doc next() {
    Doc d;
    // A few documents hold many lines with a spread of rates and codes.
    wide_ = chance(5);
    // Ordinary documents may have no lines at all.
    const int n = wide_ ? pick(10, 60) : pick(0, 20);
    for (int i = 0; i < n; ++i) d.lines.push_back(line(i));
    // Edge discounts: full, negative zero, and above 100%, which makes the factor negative.
    d.globalDiscountPct = chance(50) ? 0 : chance(5) ? oneOf<double>({100, -0.0, 150}) : pick(0, 10000) / 100.0;
    d.withholdingRate = oneOf<double>({0, 2, 3.5, 6.5, 10, 15});
    d.vatWithholdingPct = oneOf<double>({0, 50, 100});
    d.mode = chance(20) ? RoundingMode::down : RoundingMode::up;
    return d;
  }

 private:
  DocumentLine line(int i) {
    DocumentLine l;
    l.id = "l" + std::to_string(i);
    // Now and then a negative quantity, and a three-decimal quantity may be zero.
    l.quantity = chance(60) ? pick(1, 50) : chance(5) ? -pick(1, 10) : pick(0, 100000) / 1000.0;
    // Prices near 1e13 push the products to where doubles lose cents.
    l.unitPrice = chance(10) ? pick(0, 100000000) / 10000.0 : chance(3) ? 1e13 + pick(0, 999) : pick(0, 10000000) / 100.0;
    l.discountPct = chance(60) ? oneOf<double>({0, -0.0}) : chance(10) ? 100 : pick(0, 1000) / 10.0;
    // Wide documents spread 31 rates from 0 to 15 in steps of 0.5.
    l.taxRate = wide_ ? pick(0, 30) * 0.5 : oneOf<double>({0, 0, -0.0, 5, 7, 14, 14, 14});
    if (chance(1)) l.taxRate = std::numeric_limits<double>::quiet_NaN();
    if (chance(70)) l.exemptionCode = code();  // stray codes on taxed lines must not split their row
    switch (pick(0, 4)) {
      case 0: break;  // free text
      case 1: l.itemId = "p"; l.kind = LineKind::product; break;
      case 2: l.itemId = "s"; l.kind = LineKind::service; break;
      // An empty item id is to be treated like a free-text line.
      case 3: l.itemId = ""; break;
      default: l.itemId = "x"; break;
    }
    if (chance(30)) {
      std::vector<ExtraTax> extras;
      // One extra list in ten may hold up to seven entries, and a list may be empty.
      const int m = pick(0, chance(10) ? 7 : 3);
      for (int k = 0; k < m; ++k) {
        ExtraTax t;
        t.type = oneOf<ExtraTaxType>({ExtraTaxType::IS, ExtraTaxType::IEC, ExtraTaxType::CEOC});
        // Long strings exceed the library's small-string buffer; wide documents draw from 21
        // codes.
        if (!chance(10)) t.code = wide_ ? "c" + std::to_string(pick(0, 20)) : oneOf<std::string>({"23.3", "2203", "", "a code longer than the small buffer"});
        t.label = oneOf<std::string>({"Selo", "IEC", "a label well past the small-string buffer of the library"});
        // Rate and amount are drawn independently, so an entry may carry both, one or neither.
        if (chance(50)) t.rate = oneOf<double>({1, 2.5, 10, 25, -0.0, 0});
        if (chance(50)) t.amount = chance(5) ? -0.0 : pick(0, 50000) / 100.0;
        if (chance(15)) t.exemptionCode = oneOf<std::string>({"M30", "", "M31"});
        extras.push_back(t);
      }
      l.extraTaxes = std::move(extras);
    }
    return l;
  }

  std::optional<std::string> code() {
    // An empty code, where a line with no code has none at all, probes absent against empty.
    if (chance(10)) return std::string();
    if (wide_) return "M" + std::to_string(pick(0, 40));
    return oneOf<std::string>({"M00", "M10", "M11", "M30"});
  }

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(int percent) { return pick(0, 99) < percent; }
  template <class T>
  T oneOf(std::initializer_list<T> values) {
    return *(values.begin() + pick(0, static_cast<int>(values.size()) - 1));
  }

  std::mt19937_64 rng_;
  // Set per document by next and read by line and code while that document is built.
  bool wide_ = false;
};

}  // namespace

TEST(EngineReference, RandomDocumentsAgreeToTheBitFreshAndReused) {
  Generator gen(7031);
  // One Totals is refilled for every document, so any leftover from an earlier one would differ.
  Totals reused;
  int mismatches = 0;
  for (int n = 0; n < 40000; ++n) {
    const Doc d = gen.next();
    const Totals want = reference(d.lines, d.globalDiscountPct, d.withholdingRate, d.mode, d.vatWithholdingPct);
    const Totals fresh = computeTotals(d.lines, d.globalDiscountPct, d.withholdingRate, d.mode, d.vatWithholdingPct);
    computeTotalsInto(reused, d.lines, d.globalDiscountPct, d.withholdingRate, d.mode, d.vatWithholdingPct);
    for (const Totals* got : {&fresh, static_cast<const Totals*>(&reused)}) {
      const std::string diff = firstDifference(*got, want);
      // Only the first five mismatches are reported; the count is still checked below.
      if (!diff.empty() && ++mismatches <= 5)
        ADD_FAILURE() << "document " << n << (got == &reused ? " (reused)" : "") << ": " << diff;
    }
  }
  EXPECT_EQ(mismatches, 0);
}
