// Random documents (fixed seed) against the guarantees that later checks rely on: the AGT line
// tolerance, totals that add up to the cent, and amounts that are whole cents.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "client/documents/engine.hpp"

using namespace nimbora::documents;

namespace {

// Holds the document fields that documentTotals and withholdingsOf read; total stays zero until
// the test copies the engine's own total into it, so withholdingsOf sees a document whose stored
// total matches its computed one.
struct Doc {
  DocumentType type = DocumentType::FT;
  std::vector<DocumentLine> lines;
  double globalDiscountPct = 0;
  double withholdingRate = 0;
  std::optional<std::string> withholdingType;
  std::optional<double> vatWithholdingPct;
  std::optional<std::vector<WithholdingEntry>> withholdings;
  double total = 0;
};

// Draws every choice from one mt19937_64 stream, so a given seed always yields the same sequence
// of documents, provided the calls stay in the same order.
class DocumentGenerator {
 public:
  explicit DocumentGenerator(std::uint64_t seed) : rng_(seed) {}

  Doc next() {
    Doc d;
    const int n = pick(1, 20);
    for (int i = 0; i < n; ++i) d.lines.push_back(nextLine(i));
    // Half the documents get no global discount; of the rest, 5% take the full 100% and the others
    // two decimals in 0..100, e.g. a pick of 1234 gives 12.34%.
    d.globalDiscountPct = chance(50) ? 0 : chance(5) ? 100 : pick(0, 10000) / 100.0;
    d.withholdingRate = oneOf<double>({0, 2, 3.5, 6.5, 10, 15});
    // A withholding type is set only when there is a rate to withhold.
    if (d.withholdingRate > 0) d.withholdingType = oneOf<std::string>({"II", "IRT", "IP"});
    const double vat = oneOf<double>({0, 50, 100});
    if (vat > 0) d.vatWithholdingPct = vat;
    return d;
  }

 private:
  DocumentLine nextLine(int i) {
    DocumentLine l;
    l.id = "l" + std::to_string(i);
    l.description = "Artigo";
    // Quantities are either whole (1..50) or carry three decimals (0.001..100), which is where
    // quantity × price stops being exact in cents.
    l.quantity = chance(60) ? pick(1, 50) : pick(1, 100000) / 1000.0;
    // One price in ten has four decimals, so the line gross itself needs rounding.
    l.unitPrice = chance(10) ? pick(0, 100000000) / 10000.0 : pick(0, 10000000) / 100.0;
    l.discountPct = chance(60) ? 0 : chance(10) ? 100 : pick(0, 1000) / 10.0;
    // 14 is listed three times, so half the lines carry 14% and one in six is exempt.
    l.taxRate = oneOf<double>({0, 5, 7, 14, 14, 14});
    // Only exempt lines carry an exemption code here.
    if (l.taxRate == 0) l.exemptionCode = oneOf<std::string>({"M00", "M10", "M11", "M30"});
    // Covers free text, product, service, and an item with no kind, which decide whether a line
    // enters the withholding base.
    switch (pick(0, 3)) {
      case 0: break;  // free text
      case 1: l.itemId = "p"; l.kind = LineKind::product; break;
      case 2: l.itemId = "s"; l.kind = LineKind::service; break;
      default: l.itemId = "x"; break;
    }
    if (chance(25)) {
      std::vector<ExtraTax> extras;
      const int m = pick(1, 3);
      for (int k = 0; k < m; ++k) {
        ExtraTax t;
        t.type = oneOf<ExtraTaxType>({ExtraTaxType::IS, ExtraTaxType::IEC, ExtraTaxType::CEOC});
        t.code = oneOf<std::string>({"23.3", "2203", "2710"});
        // Each extra tax has either a rate or a fixed amount, never both, in this generator.
        if (chance(50)) t.rate = oneOf<double>({1, 2.5, 10, 25});
        else t.amount = pick(0, 50000) / 100.0;
        if (chance(10)) t.exemptionCode = "M30";
        extras.push_back(t);
      }
      l.extraTaxes = std::move(extras);
    }
    return l;
  }

  // Both bounds are inclusive, so pick(0, 99) has 100 outcomes and chance(p) is p%.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(int percent) { return pick(0, 99) < percent; }
  template <class T>
  T oneOf(std::initializer_list<T> values) {
    // Each listed value is equally likely, so a repeated value weighs more.
    return *(values.begin() + pick(0, static_cast<int>(values.size()) - 1));
  }

  std::mt19937_64 rng_;
};

// A value counts as whole cents only if rounding to cents returns exactly the same double.
bool wholeCents(double x) { return roundMoney(x) == x; }
// 0.0005 is far below half a cent: it absorbs float noise in sums yet catches any difference of a
// cent.
bool sameCents(double a, double b) { return std::fabs(a - b) < 0.0005; }

}  // namespace

TEST(EngineProperties, RandomDocumentsKeepTheEngineGuarantees) {
  DocumentGenerator gen(20240531);
  for (int n = 0; n < 20000; ++n) {
    Doc d = gen.next();
    const Totals t = documentTotals(d);
    d.total = t.total;
    SCOPED_TRACE("document " + std::to_string(n));

    double lineTaxes = 0;
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
      const DocumentLine& l = d.lines[i];
      const LineTotals& r = t.lines[i];
      // Gross splits into settlement plus base; the separate roundings of gross, base and
      // settlement may leave up to a cent between them and quantity × price.
      EXPECT_LE(std::fabs(l.quantity * l.unitPrice - r.settlement - r.base), 0.011) << "line " << i;
      // VAT is never below the exact amount and never a whole cent above it.
      const double exact = r.base * l.taxRate / 100;
      EXPECT_GE(r.tax, exact - 1e-6) << "line " << i;
      EXPECT_LT(r.tax, exact + 0.01) << "line " << i;
      for (double v : {r.gross, r.net, r.settlement, r.base, r.tax}) EXPECT_TRUE(wholeCents(v)) << v;
      for (double v : t.extraOf(i)) EXPECT_TRUE(wholeCents(v)) << v;
      // ASSERT ends the test here, since the extra amounts are read by line index.
      ASSERT_EQ(t.extraOf(i).size(), l.extraTaxes ? l.extraTaxes->size() : 0u);
      lineTaxes += r.tax;
    }

    for (double v : {t.gross, t.lineDiscounts, t.globalDiscount, t.net, t.tax, t.vat, t.withholding,
                     t.withholdingBase, t.vatWithheld, t.total, t.payable})
      EXPECT_TRUE(wholeCents(v)) << v;
    EXPECT_TRUE(sameCents(t.total, t.net + t.tax));
    EXPECT_TRUE(sameCents(t.payable, t.total - t.withholding));
    EXPECT_TRUE(sameCents(t.gross - t.lineDiscounts - t.globalDiscount, t.net));
    EXPECT_TRUE(sameCents(lineTaxes, t.vat));

    double breakdownBase = 0, breakdownTax = 0, otherTax = 0;
    for (std::size_t i = 0; i < t.taxBreakdown.size(); ++i) {
      const auto& row = t.taxBreakdown[i];
      EXPECT_TRUE(wholeCents(row.base) && wholeCents(row.tax));
      // Breakdown rows must come highest rate first.
      if (i > 0) {
        EXPECT_GE(t.taxBreakdown[i - 1].rate, row.rate);
      }
      breakdownBase += row.base;
      breakdownTax += row.tax;
    }
    for (const auto& o : t.otherTaxes) {
      EXPECT_TRUE(wholeCents(o.base) && wholeCents(o.tax));
      otherTax += o.tax;
    }
    EXPECT_TRUE(sameCents(breakdownBase, t.net));
    EXPECT_TRUE(sameCents(breakdownTax, t.vat));
    // Total tax is VAT plus every other tax row.
    EXPECT_TRUE(sameCents(t.vat + otherTax, t.tax));

    // The withheld list and the engine's withholding differ at most by the rounding of the
    // withholding on services, taken once inside and once outside the sum.
    const auto entries = withholdingsOf(d, t);
    EXPECT_LE(std::fabs(sumAmounts(entries) - t.withholding), 0.0100001);
    // Entries worth zero must be dropped, not listed.
    for (const auto& e : entries) EXPECT_GT(e.amount, 0);

    if (::testing::Test::HasFailure()) break;  // one broken document tells enough
  }
}
