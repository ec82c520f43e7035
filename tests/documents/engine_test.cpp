/*
 * Unit tests for the document engine: money and tax rounding, line and document totals, tax
 * breakdown and extra-tax rows, withholding entries, and the tax vocabulary tables. Small builders
 * make free-text or product lines and the worked example, which feed computeTotals, documentTotals
 * and withholdingsOf. Expected figures are traced by hand from quantity × price through discounts,
 * base, VAT and withholding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/documents/engine.hpp"

using namespace nimbora::documents;

namespace {

// The document fields the engine reads, under their record names.
struct Doc {
  // documentTotals, withholdingsOf and receiptWithholdings read these fields; receipt tests rely
  // on total, and a zero total makes a document skipped.
  DocumentType type = DocumentType::FT;
  std::vector<DocumentLine> lines;
  double globalDiscountPct = 0;
  double withholdingRate = 0;
  std::optional<std::string> withholdingType;
  std::optional<double> vatWithholdingPct;
  std::optional<std::vector<WithholdingEntry>> withholdings;
  double total = 0;
};

// Builds a free-text line, with no item id and no kind, so it counts as a service for withholding.
DocumentLine line(double quantity, double unitPrice, double discountPct, double taxRate,
                  std::optional<std::string> exemptionCode = std::nullopt) {
  DocumentLine l;
  l.id = "l";
  l.description = "Linha";
  l.quantity = quantity;
  l.unitPrice = unitPrice;
  l.discountPct = discountPct;
  l.taxRate = taxRate;
  l.exemptionCode = std::move(exemptionCode);
  return l;
}

// A product line never enters the withholding base.
DocumentLine product(double quantity, double unitPrice, double taxRate) {
  DocumentLine l = line(quantity, unitPrice, 0, taxRate);
  l.itemId = "item-1";
  l.kind = LineKind::product;
  return l;
}

// The worked example: one free-text line 3 × 1000.10, 10 % off, IVA 14 %, 5 % global discount,
// 6.5 % withholding (II), half the VAT captivated.
Doc workedExample() {
  // Trace: 3 × 1000.10 = 3000.30; 10% off gives 2700.27; 5% global gives 2565.2565 → 2565.26; 14%
  // VAT is 359.1364 → 359.14 rounding up; total 2924.40.
  Doc d;
  d.lines = {line(3, 1000.10, 10, 14)};
  d.globalDiscountPct = 5;
  d.withholdingRate = 6.5;
  d.withholdingType = "II";
  d.vatWithholdingPct = 50;
  d.total = 2924.40;
  return d;
}

}  // namespace

TEST(Rounding, RoundMoneyNudgesAndSendsHalvesUp) {
  struct Case {
    double in, out;
  } cases[] = {
      {1.005, 1.01},  {-0.125, -0.12}, {0.125, 0.13}, {2.675, 2.68}, {1.255, 1.26},     {8.345, 8.35},
      {0.285, 0.29},  {-1.005, -1},    {0.005, 0.01}, {1.45, 1.45},  {1234.565, 1234.57}, {2565.2565, 2565.26},
  };
  for (const auto& c : cases) EXPECT_EQ(roundMoney(c.in), c.out) << c.in;
  // -0.005 rounds to zero, and the zero must be +0.
  EXPECT_FALSE(std::signbit(roundMoney(-0.005)));
}

TEST(Rounding, RoundTaxGoesToTheNextCentWithinATolerance) {
  struct Case {
    double in;
    RoundingMode mode;
    double out;
  } cases[] = {
      {0.07 * 14 / 100, RoundingMode::up, 0.01},
      {35.0 * 14 / 100, RoundingMode::up, 4.90},  // 4.9 × 100 lies a hair above 490
      {0.50 * 14 / 100, RoundingMode::up, 0.07},
      {2565.26 * 14 / 100, RoundingMode::up, 359.14},
      {2565.26 * 14 / 100, RoundingMode::down, 359.13},
      {0.123, RoundingMode::up, 0.13},
      {0.123, RoundingMode::down, 0.12},
      {-0.123, RoundingMode::up, -0.12},
      {-0.0049, RoundingMode::down, -0.01},
      {1.0000001 / 100, RoundingMode::up, 0.01},
  };
  for (const auto& c : cases) EXPECT_EQ(roundTax(c.in, c.mode), c.out) << c.in;
  EXPECT_FALSE(std::signbit(roundTax(-0.0049))) << "ceil(-0.49…) is -0, which must not survive";
}

TEST(Engine, WorkedExample) {
  const Doc d = workedExample();
  const Totals t = documentTotals(d);
  EXPECT_EQ(t.gross, 3000.30);
  // 3000.30 - 2700.27 in line discounts, and 2700.27 - 2565.26 = 135.01 of global discount.
  EXPECT_EQ(t.lineDiscounts, 300.03);
  EXPECT_EQ(t.net, 2565.26);
  EXPECT_EQ(t.globalDiscount, 135.01);
  EXPECT_EQ(t.vat, 359.14);
  EXPECT_EQ(t.tax, 359.14);
  EXPECT_EQ(t.total, 2924.40);
  EXPECT_EQ(t.withholdingBase, 2565.26);
  EXPECT_EQ(t.vatWithheld, 179.57);
  // 2565.26 × 6.5% = 166.7419 plus 179.57 captivated gives 346.3119 → 346.31; payable 2924.40 -
  // 346.31.
  EXPECT_EQ(t.withholding, 346.31);
  EXPECT_EQ(t.payable, 2578.09);

  ASSERT_EQ(t.lines.size(), 1u);
  EXPECT_EQ(t.lines[0].gross, 3000.30);
  EXPECT_EQ(t.lines[0].net, 2700.27);
  EXPECT_EQ(t.lines[0].base, 2565.26);
  // Settlement is gross minus base: 3000.30 - 2565.26.
  EXPECT_EQ(t.lines[0].settlement, 435.04);
  EXPECT_EQ(t.lines[0].tax, 359.14);
  EXPECT_TRUE(t.extraOf(0).empty());
  EXPECT_EQ(t.taxBreakdown, (std::vector<TaxBreakdownRow>{{14, 2565.26, 359.14, std::nullopt}}));
  EXPECT_TRUE(t.otherTaxes.empty());

  // II is 166.7419 rounded to 166.74, IVA half of 359.14; labels print the rate with a decimal
  // comma.
  const std::vector<WithholdingEntry> expected{{"II", "Retenção na fonte 6,5%", 166.74},
                                               {"IVA", "IVA cativo 50%", 179.57}};
  EXPECT_EQ(withholdingsOf(d), expected);
  EXPECT_EQ(withholdingsOf(d, t), expected);
  // The printed page's payable, total minus the entries, agrees with the engine's.
  EXPECT_EQ(roundMoney(t.total - sumAmounts(expected)), t.payable);
}

TEST(Engine, SmallAmountsAndHalfCents) {
  {  // 0.07 at 14 %: 0.0098 of VAT rounds up to a cent.
    // Arguments are lines, global discount % and withholding rate, with mode and VAT withholding %
    // optional.
    const Totals t = computeTotals(std::vector{line(1, 0.07, 0, 14)}, 0, 0);
    EXPECT_EQ(t.vat, 0.01);
    EXPECT_EQ(t.total, 0.08);
  }
  {  // Base 35 and base 0.50 at 14 % stay at 4.90 and 0.07.
    const Totals t = computeTotals(std::vector{line(1, 35, 0, 14), line(1, 0.5, 0, 14)}, 0, 0);
    EXPECT_EQ(t.lines[0].tax, 4.90);
    EXPECT_EQ(t.lines[1].tax, 0.07);
    EXPECT_EQ(t.vat, 4.97);
  }
  {  // A service base of 1125 at 6.5 % is exactly 73.125.
    // An exempt free-text line is still a service; 73.125 rounds half up to 73.13, so payable is
    // 1125 - 73.13.
    const Totals t = computeTotals(std::vector{line(1, 1125, 0, 0, "M00")}, 0, 6.5);
    EXPECT_EQ(t.withholdingBase, 1125);
    EXPECT_EQ(t.withholding, 73.13);
    EXPECT_EQ(t.payable, 1051.87);
  }
  {  // The line net comes from quantity × price itself: 0.0625 gives 0.06, where half of the
     // rounded gross (0.13) would give 0.07.
    const Totals t = computeTotals(std::vector{line(1, 0.125, 50, 0, "M10")}, 0, 0);
    EXPECT_EQ(t.lines[0].gross, 0.13);
    EXPECT_EQ(t.lines[0].net, 0.06);
    EXPECT_EQ(t.lineDiscounts, 0.07);
  }
  {  // Mode down only changes how tax amounts are cut.
    // 0.0098 floored gives no VAT, so the total is the bare price.
    const Totals t = computeTotals(std::vector{line(1, 0.07, 0, 14)}, 0, 0, RoundingMode::down);
    EXPECT_EQ(t.vat, 0);
    EXPECT_EQ(t.total, 0.07);
  }
}

TEST(Engine, BreakdownIsByRateHighestFirstThenExemptionsInFirstAppearance) {
  // Trace: 14% holds 200 + 100 = 300 with 28 + 14 = 42 of tax; 7% holds 10 + 20 = 30 with 2.1; M11
  // holds 100 + 5 and M10 holds 100, M11 first since it appears first; net 535.
  const std::vector<DocumentLine> lines{
      line(1, 100, 0, 0, "M11"), line(1, 10, 0, 7), line(2, 50, 0, 0, "M10"),
      line(1, 200, 0, 14),       line(1, 5, 0, 0, "M11"), line(1, 20, 0, 7),
      line(1, 100, 0, 14, "M10"),  // a stray code does not split a taxed rate
  };
  const Totals t = computeTotals(lines, 0, 0);
  const std::vector<TaxBreakdownRow> expected{
      {14, 300, 42, std::nullopt},
      {7, 30, 2.1, std::nullopt},
      {0, 105, 0, "M11"},
      {0, 100, 0, "M10"},
  };
  EXPECT_EQ(t.taxBreakdown, expected);
  EXPECT_EQ(t.vat, 44.1);
  EXPECT_EQ(t.net, 535);
}

TEST(Engine, ExtraTaxesSitOnTheLineBaseOutsideTheVatBase) {
  // Fields in order: type, code, label, rate, fixed amount, exemption code.
  const ExtraTax stampFixed{ExtraTaxType::IS, "23.4", "Imposto do Selo", std::nullopt, 100, std::nullopt};
  const ExtraTax stampOtherLabel{ExtraTaxType::IS, "23.4", "Selo (verba 23.4)", std::nullopt, 100, std::nullopt};
  const ExtraTax excise{ExtraTaxType::IEC, "2203", "IEC cerveja", 10, std::nullopt, std::nullopt};
  const ExtraTax exciseExempt{ExtraTaxType::IEC, "2203", "IEC cerveja", 10, std::nullopt, "M30"};
  const ExtraTax byRateAndAmount{ExtraTaxType::CEOC, std::nullopt, std::nullopt, 2, 999, std::nullopt};

  // Base 0.03: the stamp is 100 × 3 = 300, and 10% excise of 0.03 is 0.003 → 0.01.
  DocumentLine a = product(3, 0.01, 14);  // the fixed stamp duty ignores the price
  a.extraTaxes = std::vector<ExtraTax>{stampFixed, excise};
  DocumentLine b = product(2, 500, 14);
  // Base 1000: excise 100, stamp 100 × 2 = 200, exempt excise 0, and 2% of 1000 = 20 with the 999
  // amount ignored.
  b.extraTaxes = std::vector<ExtraTax>{excise, stampOtherLabel, exciseExempt, byRateAndAmount};

  const Totals t = computeTotals(std::vector{a, b}, 0, 0);
  EXPECT_EQ(t.lines[0].base, 0.03);
  EXPECT_EQ(std::vector<double>(t.extraOf(0).begin(), t.extraOf(0).end()), (std::vector<double>{300, 0.01}));
  EXPECT_EQ(std::vector<double>(t.extraOf(1).begin(), t.extraOf(1).end()),
            (std::vector<double>{100, 200, 0, 20}));

  ASSERT_EQ(t.otherTaxes.size(), 4u);
  // Same key across lines merges; the label does not enter the key and the first one stays.
  EXPECT_EQ(t.otherTaxes[0], (OtherTaxRow{ExtraTaxType::IS, "23.4", "Imposto do Selo", std::nullopt, 100, 1000.03,
                                          500, std::nullopt}));
  // Excise 0.01 + 100 = 100.01 on the same merged base.
  EXPECT_EQ(t.otherTaxes[1], (OtherTaxRow{ExtraTaxType::IEC, "2203", "IEC cerveja", 10, std::nullopt, 1000.03,
                                          100.01, std::nullopt}));
  // An exempted extra tax is zero but still carries the base it sat on.
  EXPECT_EQ(t.otherTaxes[2], (OtherTaxRow{ExtraTaxType::IEC, "2203", "IEC cerveja", 10, std::nullopt, 1000, 0, "M30"}));
  // A rate wins over a fixed amount.
  EXPECT_EQ(t.otherTaxes[3].tax, 20);

  EXPECT_EQ(t.net, 1000.03);
  EXPECT_EQ(t.vat, 140.01);  // 0.0042 → 0.01, plus 140
  EXPECT_EQ(t.tax, 760.02);  // VAT plus 620.01 of extra taxes
  EXPECT_EQ(t.total, roundMoney(t.net + t.tax));
  EXPECT_EQ(t.taxBreakdown[0].base, 1000.03);
}

TEST(Engine, ExtraTaxAmount) {
  ExtraTax t{ExtraTaxType::IS, std::nullopt, std::nullopt, std::nullopt, 100, std::nullopt};
  // A fixed amount is multiplied by the quantity (3) and ignores the base.
  EXPECT_EQ(extraTaxAmount(t, 1.23, 3), 300);
  t.amount.reset();
  // With neither rate nor amount there is no tax.
  EXPECT_EQ(extraTaxAmount(t, 1.23, 3), 0);
  t.rate = 1;
  EXPECT_EQ(extraTaxAmount(t, 0.5, 3), 0.01);  // 0.005 of tax is rounded up
  EXPECT_EQ(extraTaxAmount(t, 0.5, 3, RoundingMode::down), 0);
  t.exemptionCode = "M04";
  // An exemption code zeroes the tax whatever the rate.
  EXPECT_EQ(extraTaxAmount(t, 1000, 3), 0);
}

// Only service lines enter the withholding base: kind service, or a free-text line (no kind
// and no item).
TEST(Engine, WithholdingBaseTakesOnlyServiceLines) {
  auto make = [](std::optional<LineKind> kind, std::optional<std::string> itemId) {
    DocumentLine l = line(1, 1000, 0, 14);
    l.kind = kind;
    l.itemId = std::move(itemId);
    return l;
  };
  struct Case {
    const char* what;
    DocumentLine line;
    bool service;
  } cases[] = {
      {"service item", make(LineKind::service, "s1"), true},
      {"free text", make(std::nullopt, std::nullopt), true},
      {"free text, empty item id", make(std::nullopt, ""), true},
      {"item without kind", make(std::nullopt, "p1"), false},
      {"product", make(LineKind::product, "p1"), false},
      {"digital", make(LineKind::digital, "d1"), false},
  };
  for (const auto& c : cases) {
    // Base 1000 with 140 of VAT: 10% gives 100 of service withholding, plus 70 captivated.
    const Totals t = computeTotals(std::vector{c.line}, 0, 10, RoundingMode::up, 50);
    EXPECT_EQ(t.withholdingBase, c.service ? 1000 : 0) << c.what;
    // Captivated VAT (half of 140) is withheld either way.
    EXPECT_EQ(t.withholding, c.service ? 170 : 70) << c.what;
  }
}

TEST(Engine, FullGlobalDiscountLeavesNothingToTax) {
  const std::vector<DocumentLine> lines{line(2, 99.99, 10, 14), line(1, 50, 0, 7)};
  // With 100% global discount every base and tax is zero, even with full VAT captivation.
  const Totals t = computeTotals(lines, 100, 6.5, RoundingMode::up, 100);
  for (const auto& l : t.lines) {
    EXPECT_EQ(l.base, 0);
    EXPECT_EQ(l.tax, 0);
    EXPECT_EQ(l.settlement, l.gross);
  }
  EXPECT_EQ(t.vat, 0);
  EXPECT_EQ(t.total, 0);
  EXPECT_EQ(t.payable, 0);
  EXPECT_EQ(t.globalDiscount, 229.98);  // 179.98 + 50, the whole net sum
  // The zero total must be +0.
  EXPECT_FALSE(std::signbit(t.total));
}

TEST(Engine, ReusedTotalsMatchFreshOnes) {
  Totals reused;
  const std::vector<DocumentLine> other{line(1, 10, 0, 0, "M10"), line(4, 2.5, 0, 5)};
  // Fills reused with another document first, so stale state would show in the comparison below.
  computeTotalsInto(reused, other, 3, 2, RoundingMode::up, 100);
  const Doc d = workedExample();
  computeTotalsInto(reused, d.lines, d.globalDiscountPct, d.withholdingRate, RoundingMode::up, 50);
  EXPECT_EQ(reused, documentTotals(d));
  // An empty line list must reset every field to a default Totals.
  computeTotalsInto(reused, {}, 0, 0);
  EXPECT_EQ(reused, Totals{});
}

TEST(Withholdings, StoredListWinsAndEmptyOnesAreComputed) {
  Doc d = workedExample();
  // A non-empty stored list is returned unchanged.
  d.withholdings = std::vector<WithholdingEntry>{{"IRT", "Retenção na fonte", 12.5}};
  EXPECT_EQ(withholdingsOf(d), *d.withholdings);

  d.withholdings = std::vector<WithholdingEntry>{};  // an empty list is no list
  d.withholdingType.reset();                          // II when absent
  d.vatWithholdingPct.reset();
  // With the VAT share absent only the service withholding remains.
  EXPECT_EQ(withholdingsOf(d), (std::vector<WithholdingEntry>{{"II", "Retenção na fonte 6,5%", 166.74}}));

  d.withholdingRate = 0;
  d.vatWithholdingPct = 100;
  // A zero rate yields no II entry; IVA is all of 359.14.
  EXPECT_EQ(withholdingsOf(d), (std::vector<WithholdingEntry>{{"IVA", "IVA cativo 100%", 359.14}}));

  // Products only: the rate yields nothing, so no withholding entry at all.
  d.lines = {product(1, 100, 14)};
  d.withholdingRate = 6.5;
  d.vatWithholdingPct.reset();
  // A product line gives a zero withholding base, so the rate produces no entry.
  EXPECT_TRUE(withholdingsOf(d).empty());
}

TEST(Withholdings, ReceiptCarriesTheRetainedShareOfEachSettledDocument) {
  const Doc invoice = workedExample();  // II 166.74, IVA 179.57, total 2924.40

  // Half of the invoice: each entry scaled and rounded.
  EXPECT_EQ(receiptWithholdings(std::vector<std::pair<const Doc*, double>>{{&invoice, 1462.20}}),
            (std::vector<WithholdingEntry>{{"II", "Retenção na fonte", 83.37}, {"IVA", "IVA cativo", 89.79}}));

  // A credit note subtracts (II nets to zero and is dropped, as is IRT's share of 0.001); a
  // document without a total is skipped.
  Doc credit = invoice;
  credit.type = DocumentType::NC;
  credit.vatWithholdingPct.reset();
  Doc zero;
  zero.withholdings = std::vector<WithholdingEntry>{{"IS", "Imposto do Selo", 50}};
  Doc stored;
  stored.total = 1000;
  stored.withholdings = std::vector<WithholdingEntry>{{"IRT", "Retenção IRT", 0.01}, {"IS", "Selo", 10}};
  const std::vector<std::pair<Doc, double>> settled{
      {invoice, 1462.20}, {credit, 1462.20}, {zero, 100}, {stored, 100}};
  // II: +83.37 from the invoice and -83.37 from the credit note net to zero; IVA comes from the
  // invoice only; the zero-total document adds nothing; stored pays 100 of 1000, so IRT 0.001 is
  // dropped and IS is 10 × 10% = 1.
  EXPECT_EQ(receiptWithholdings(settled),
            (std::vector<WithholdingEntry>{{"IVA", "IVA cativo", 89.79}, {"IS", "Retenção na fonte", 1}}));
}

TEST(TaxVocabulary, ExemptionCodesAndChoices) {
  std::set<std::string_view> codes;
  for (const auto& e : exemptionCodes) {
    // Each code appears once, and only the regime codes M00, M02 and M04 lack a detail.
    EXPECT_TRUE(codes.insert(e.code).second) << e.code;
    const bool regime = e.code == "M00" || e.code == "M02" || e.code == "M04";
    EXPECT_EQ(e.detail.empty(), regime) << e.code;
  }
  EXPECT_EQ(findExemptionCode("M10")->detail, "A transmissão dos bens alimentares, conforme anexo I do presente código.");
  EXPECT_EQ(findExemptionCode("M17")->detail, "O transporte colectivo de passageiros");
  EXPECT_EQ(findExemptionCode("M18")->mention, "Isento nos termos da alínea i) do nº1 artigo 12.º do CIVA");
  EXPECT_EQ(findExemptionCode("M99"), nullptr);

  // One choice for each exemption code.
  ASSERT_EQ(exemptionChoices.size(), exemptionCodes.size());
  EXPECT_EQ(exemptionChoiceLabel(exemptionChoices[3]),
            "M10 · Isento nos termos da alínea a) do nº1 do artigo 12.º do CIVA");

  EXPECT_EQ(taxChoices[0].code, "IVA14");
  EXPECT_EQ(taxChoices[3].code, "OUT");
  // After the four rate choices, one exempt choice per exemption code, in the same order and with
  // no rate.
  for (std::size_t i = 0; i < exemptionCodes.size(); ++i) {
    const TaxChoice& c = taxChoices[4 + i];
    EXPECT_EQ(c.code, exemptionCodes[i].code);
    EXPECT_EQ(c.label, exemptionCodes[i].mention);
    EXPECT_EQ(c.kind, TaxKind::exempt);
    EXPECT_EQ(c.rate, std::nullopt);
  }
  EXPECT_EQ(findTaxChoice("M00")->detail, std::nullopt);  // absent when empty
  EXPECT_TRUE(findTaxChoice("M11")->detail.has_value());
  EXPECT_EQ(findTaxChoice("IVA15"), nullptr);
  EXPECT_EQ(taxChoiceLabel(*findTaxChoice("IVA7")), "IVA 7%");
  EXPECT_EQ(taxChoiceLabel(*findTaxChoice("M04")), "M04 IVA – Regime de Exclusão");
}

TEST(TaxVocabulary, CompanyPolicyRegimeAndCodes) {
  struct Company {
    std::string taxCode;
    bool cashVat = false;
  };
  // IVA codes give their own rate, OUT and unknown or empty codes fall back to IVA 14, and
  // exemption codes give exempt at 0.
  EXPECT_EQ(companyTaxPolicy(Company{"IVA7"}), (TaxPolicy{TaxKind::iva, 7, {}}));
  EXPECT_EQ(companyTaxPolicy(Company{"OUT"}), (TaxPolicy{TaxKind::iva, 14, {}}));
  EXPECT_EQ(companyTaxPolicy(Company{"M10"}), (TaxPolicy{TaxKind::exempt, 0, "M10"}));
  EXPECT_EQ(companyTaxPolicy(Company{"nada"}), (TaxPolicy{TaxKind::iva, 14, {}}));
  EXPECT_EQ(companyTaxPolicy(Company{""}), (TaxPolicy{TaxKind::iva, 14, {}}));

  struct RegimeCase {
    const char* code;
    TaxRegime regime;
  } regimes[] = {{"M00", TaxRegime::simplified}, {"M04", TaxRegime::exclusion}, {"M10", TaxRegime::exclusion},
                 {"IVA14", TaxRegime::general},  {"OUT", TaxRegime::general},   {"", TaxRegime::general}};
  // M00 is simplified, other M codes exclusion, everything else general.
  for (const auto& r : regimes) EXPECT_EQ(regimeOf(r.code), r.regime) << r.code;
  EXPECT_EQ(regimeCode(TaxRegime::exclusion), "exclusion");

  EXPECT_EQ(agtOverrideCode("OUT"), "OUT");
  EXPECT_EQ(agtOverrideCode("IVA14"), std::nullopt);
  // A company with cash VAT issues RC receipts, otherwise RG.
  EXPECT_EQ(receiptTypeFor(Company{"IVA14", true}), DocumentType::RC);
  EXPECT_EQ(receiptTypeFor(Company{"IVA14", false}), DocumentType::RG);

  struct TypeCase {
    const char* type;
    const char* saft;
    const char* account;
  } types[] = {{"IP", "IPU", "34.1"}, {"IRT", "IRT", "34.1"}, {"II", "II", "34.1"},   {"IS", "IS", "34.1"},
               {"IVA", "IVA", "34.5.8"}, {"IAC", "IAC", "34.1"}, {"CFQA", "OU", "34.1"}, {"IRPS", "OU", "34.1"},
               {"OU", "OU", "34.1"}};
  // IP maps to IPU, CFQA and IRPS to OU; only IVA posts to 34.5.8, all the rest to 34.1.
  for (const auto& c : types) {
    EXPECT_EQ(saftWithholdingType(c.type), c.saft) << c.type;
    EXPECT_EQ(withholdingAccount(c.type), c.account) << c.type;
  }
  EXPECT_EQ(withholdingTypes[0].value, "II");
  EXPECT_EQ(withholdingTypes[8].label, "OU · Outros");
}

TEST(TaxVocabulary, RatesAndTexts) {
  const auto rates = defaultTaxRates();
  ASSERT_EQ(rates.size(), 4u);
  EXPECT_EQ(rates[0], (TaxRate{"iva14", "IVA 14%", 14, std::nullopt}));
  EXPECT_EQ(rates[3], (TaxRate{"iva0", "Isento", 0, std::nullopt}));
  EXPECT_EQ(taxRateLabel(0), "Isento");
  EXPECT_EQ(taxRateLabel(14), "14%");
  EXPECT_EQ(vatCaptivationRates, (std::array<double, 3>{0, 50, 100}));

  struct Case {
    double in;
    const char* out;
  } cases[] = {{6.5, "6,5%"}, {100, "100%"}, {0.1 + 0.2, "0,30000000000000004%"}, {1e-7, "1e-7%"}, {-2.25, "-2,25%"}};
  for (const auto& c : cases) EXPECT_EQ(percentText(c.in), c.out);

  // The sum must equal 0.3 exactly, which plain double addition of 0.1 and 0.2 does not give.
  EXPECT_EQ(sumAmounts(std::vector<WithholdingEntry>{{"II", "", 0.1}, {"IVA", "", 0.2}}), 0.3);
  EXPECT_EQ(sumAmounts({}), 0);
}
