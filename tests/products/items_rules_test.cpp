// Product rules that need no store: automatic codes, the price pair, names, further-tax labels,
// the reference tables and how the engine computes the taxes chosen from them.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/documents/engine.hpp"
#include "client/products/items.hpp"

namespace nimbora::products {
namespace {

using documents::ExtraTaxType;

// Wanted quantities are summed per item across lines and compared with its stock. A product
// without stock counts as 0. Lines for services, without an item id, with an id not in `items`
// ("outro"), or with a NaN quantity add nothing. Shortfalls come in the order each item first
// appears in the lines: sumo, then agua with 3 + 3 = 6 wanted against 5.
TEST(StockShortfalls, LinesAskingMoreThanAProductHolds) {
  auto item = [](std::string id, ItemKind kind, std::optional<double> stock) {
    Item i;
    i.id = std::move(id);
    i.name = "Artigo " + i.id;
    i.kind = kind;
    i.stock = stock;
    return i;
  };
  const std::vector<Item> items = {item("agua", ItemKind::product, 5), item("sumo", ItemKind::product, std::nullopt),
                                   item("hora", ItemKind::service, std::nullopt), item("cafe", ItemKind::product, 9)};
  auto line = [](std::optional<std::string> itemId, double quantity) {
    documents::DocumentLine l;
    l.itemId = std::move(itemId);
    l.quantity = quantity;
    return l;
  };
  // Two lines of water add up beyond its 5; juice has no stock at all (0); a service never runs
  // short; coffee's 9 cover its 9; an unreadable quantity and a free-text line count for nothing.
  const auto found = stockShortfalls({line("sumo", 1), line("agua", 3), line("hora", 40), line("agua", 3),
                                      line("cafe", 9), line("cafe", std::nan("")), line(std::nullopt, 100),
                                      line("outro", 1)},
                                     items);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].item->id, "sumo");
  EXPECT_EQ(found[0].stock, 0);
  EXPECT_EQ(found[0].wanted, 1);
  EXPECT_EQ(found[1].item->id, "agua");
  EXPECT_EQ(found[1].stock, 5);
  EXPECT_EQ(found[1].wanted, 6);
}

// Each kind has its letter (P, S, D). The next code is one past the highest number found after
// that letter, padded to four digits, so the width grows past 9999: "P9999" gives "P10000". With
// no matching code the count starts at 1.
TEST(ItemCodes, NextCodePerKindFromTheExistingCodes) {
  struct Case {
    std::vector<std::string> codes;
    ItemKind kind;
    std::string next;
  } cases[] = {
      {{"P0009", "S0003"}, ItemKind::product, "P0010"},
      {{"P0009", "S0003"}, ItemKind::service, "S0004"},
      {{"P0009", "S0003"}, ItemKind::digital, "D0001"},
      {{"P0001", "P0007", "p12"}, ItemKind::product, "P0013"},  // short and lower-case codes count
      {{" p0041 ", "PX900", "P12A", "P"}, ItemKind::product, "P0042"},  // trimmed; letters after P do not
      {{"P9999"}, ItemKind::product, "P10000"},
      {{}, ItemKind::service, "S0001"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nextItemCode(c.kind, c.codes), c.next) << c.next;
  }
}

// Accepted codes have one of the kind letters followed by at least four digits, after trimming and
// in either case. "P12" and "P123" are too short, "X0001" has another letter, and "P00O1" holds a
// letter among the digits.
TEST(ItemCodes, AutomaticCodes) {
  for (const char* code : {"P10000", "P0001", " s0003 ", "d1234"}) EXPECT_TRUE(isAutomaticCode(code)) << code;
  for (const char* code : {"PX001", "P12", "P123", "X0001", "P00O1", ""}) EXPECT_FALSE(isAutomaticCode(code)) << code;
}

TEST(ItemPrice, PriceWithAndWithoutVat) {
  EXPECT_EQ(priceWithVat(100, 14), 114);
  EXPECT_EQ(priceWithoutVat(228, 14), 200);
  EXPECT_EQ(priceWithoutVat(100, 14), 87.72);  // 87.719… to cents
  EXPECT_EQ(priceWithVat(87.72, 14), 100);
}

// Similarity is shared trigrams over all distinct trigrams of both padded names: "abc" and "abd"
// share 2 of 6. "xyz" and "abc" share none, since even their first trigrams differ.
TEST(ItemNames, TrigramSimilarity) {
  EXPECT_DOUBLE_EQ(nameSimilarity("Água Mineral", "água mineral"), 1.0);  // case of accented letters too
  // "  abc " and "  abd ": {"  a", " ab", "abc", "bc "} and {"  a", " ab", "abd", "bd "}.
  EXPECT_DOUBLE_EQ(nameSimilarity("abc", "abd"), 2.0 / 6.0);
  EXPECT_DOUBLE_EQ(nameSimilarity("xyz", "abc"), 0.0);
  EXPECT_GT(nameSimilarity("Cerveja Cuca 33cl", "Cerveja Cuca"), 0.5);
}

// IS reads "Imposto de Selo, verba <code>"; IEC and CEOC use their acronym. An amount shows as Kz
// per unit with a decimal comma, and a rate as a percent. An exemption code replaces the figure.
// With no code or figure only the name remains.
TEST(ExtraTaxes, LabelOfAnEntry) {
  auto tax = [](ExtraTaxType type, std::optional<std::string> code, std::optional<double> rate,
                std::optional<double> amount, std::optional<std::string> exemption = std::nullopt) {
    ExtraTax t;
    t.type = type;
    t.code = std::move(code);
    t.rate = rate;
    t.amount = amount;
    t.exemptionCode = std::move(exemption);
    return t;
  };
  struct Case {
    ExtraTax tax;
    std::string label;
  } cases[] = {
      {tax(ExtraTaxType::IS, "4", std::nullopt, 100), "Imposto de Selo, verba 4 (100,00 Kz/un.)"},
      {tax(ExtraTaxType::IS, "23.3", 1, std::nullopt), "Imposto de Selo, verba 23.3 (1%)"},
      {tax(ExtraTaxType::IEC, "2203.00.00", 4, std::nullopt), "IEC 2203.00.00 (4%)"},
      {tax(ExtraTaxType::IEC, "2203.00.00", 4, std::nullopt, "I14"), "IEC 2203.00.00 (isento I14)"},
      {tax(ExtraTaxType::CEOC, std::nullopt, 2.5, std::nullopt), "CEOC (2,5%)"},
      {tax(ExtraTaxType::IS, std::nullopt, std::nullopt, std::nullopt), "Imposto de Selo"},
  };
  for (const auto& c : cases) EXPECT_EQ(extraTaxLabel(c.tax), c.label);
}

// A default entry is incomplete, and an empty exemption code does not complete it. Any non-empty
// code does, as does a rate, which CEOC gets from `withType`.
TEST(ExtraTaxes, CompleteWhenExemptOrWithARateOrAnAmount) {
  ExtraTax t;
  EXPECT_FALSE(extraTaxComplete(t));
  t.exemptionCode = "";
  EXPECT_FALSE(extraTaxComplete(t));
  EXPECT_TRUE(extraTaxComplete(withType(t, ExtraTaxType::CEOC)));  // CEOC starts at rate 0
  t.exemptionCode = "S01";
  EXPECT_TRUE(extraTaxComplete(t));
}

// An amount is charged per unit (100 × 3 = 300); a rate applies to the base (4 % of 3000 = 120).
// An exemption code makes the engine charge 0 whatever the figures.
TEST(ExtraTaxes, ChoicesFromTheTablesAndWhatTheEngineComputes) {
  // A line of 3 units at 1000 without discount: base 3000.
  const double base = 3000, quantity = 3;
  const auto* verba4 = findStampDuty("4");
  const auto* beer = findIecTariff("2203.00.00");
  ASSERT_TRUE(verba4 && beer);

  const ExtraTax is = withStampDuty(withType({}, ExtraTaxType::IS), *verba4);
  EXPECT_EQ(is.code, "4");
  EXPECT_EQ(is.amount, 100);
  EXPECT_FALSE(is.rate);
  EXPECT_EQ(documents::extraTaxAmount(is, base, quantity), 300);  // 100 Kz per unit

  ExtraTax iec = withType({}, ExtraTaxType::IEC);
  iec.amount = 50;  // left from an earlier choice: the tariff row clears it
  iec = withIecTariff(iec, *beer);
  EXPECT_EQ(iec.rate, 4);
  EXPECT_FALSE(iec.amount);
  EXPECT_EQ(documents::extraTaxAmount(iec, base, quantity), 120);  // 4 % of the base

  ExtraTax exempt = iec;
  exempt.exemptionCode = "I14";
  EXPECT_EQ(documents::extraTaxAmount(exempt, base, quantity), 0);

  // A new type forgets the old choice.
  const ExtraTax changed = withType(iec, ExtraTaxType::IS);
  EXPECT_FALSE(changed.code || changed.rate || changed.amount || changed.exemptionCode);
}

// Counts the heading rows (not choosable), the rows with a rate and the rows with a fixed amount.
// The checked rows then pin exact figures, with the other figure absent.
TEST(ExtraTaxTables, ShapeAndTellingRows) {
  const auto headings = std::count_if(stampDutyTable.begin(), stampDutyTable.end(),
                                      [](const StampDutyRow& r) { return !r.choosable(); });
  const auto rated = std::count_if(stampDutyTable.begin(), stampDutyTable.end(),
                                   [](const StampDutyRow& r) { return r.rate.has_value(); });
  const auto fixed = std::count_if(stampDutyTable.begin(), stampDutyTable.end(),
                                   [](const StampDutyRow& r) { return r.amount.has_value(); });
  EXPECT_EQ(headings, 25);
  EXPECT_EQ(rated, 42);
  EXPECT_EQ(fixed, 41);
  struct Telling {
    const char* code;
    std::optional<double> rate, amount;
  } telling[] = {{"1", 0.3, {}},      {"4", {}, 100},         {"15.1", 1, {}},      {"16.2.4", 0.7, {}},
                 {"22.2", 0.4, {}},   {"23.3", 1, {}},        {"12.3.1.1", {}, 53000}, {"12.4.1", {}, 100000}};
  for (const auto& t : telling) {
    const auto* row = findStampDuty(t.code);
    ASSERT_TRUE(row) << t.code;
    EXPECT_EQ(row->rate, t.rate) << t.code;
    EXPECT_EQ(row->amount, t.amount) << t.code;
  }
  EXPECT_EQ(findStampDuty("4")->description, "Cheques de qualquer natureza - por cada dez.");
  EXPECT_FALSE(findStampDuty("12.3")->choosable());

  // IEC: distinct codes, the non-fuels ascending, then the fuels (chapter 27) ascending.
  std::vector<std::string_view> codes;
  for (const auto& r : iecTariff) codes.push_back(r.code);
  const auto fuels = std::find_if(codes.begin(), codes.end(), [](auto c) { return c.starts_with("27"); });
  EXPECT_EQ(*fuels, "2701.11.00");
  EXPECT_TRUE(std::is_sorted(codes.begin(), fuels));
  EXPECT_TRUE(std::is_sorted(fuels, codes.end()));
  EXPECT_TRUE(std::all_of(fuels, codes.end(), [](auto c) { return c.starts_with("27"); }));
  EXPECT_EQ(codes.front(), "2202.10.00");
  EXPECT_EQ(*(fuels - 1), "9706.00.00");
  struct Iec {
    const char* code;
    double rate;
    const char* description;
  } iec[] = {{"2203.00.00", 4, "Cerveja de malte"}, {"2402.20.00", 25, "Cigarros que contenham tabaco"},
             {"2710.12.13", 0, "Querosene"},        {"2710.12.14", 5, "Gasóleo"},
             {"2711.13.00", 0, "Butano"},           {"3926.90.90", 19, "Outras (palhinhas de plástico)."},
             {"9303.30.00", 50, nullptr},           {"3923.21.10", 2, nullptr}};
  // A row's description is compared only where the case gives one; nullptr cases check the rate
  // alone.
  for (const auto& c : iec) {
    const auto* row = findIecTariff(c.code);
    ASSERT_TRUE(row) << c.code;
    EXPECT_EQ(row->rate, c.rate) << c.code;
    if (c.description) {
      EXPECT_EQ(row->description, c.description);
    }
  }
  EXPECT_EQ(findIecTariff("3923.21.10")->unit, "KILOGRAMA (Kg)");

  EXPECT_EQ(findTaxExemption("S02")->mention, "Isento nos termos do Artº 28º do CBF");
  EXPECT_EQ(findTaxExemption("I05")->mention, "Isenção nos termos da alínea d) do nº 1 do Artº 6º da LIEC");
  EXPECT_EQ(findTaxExemption("I16")->mention,
            "Isenção nos termos da Resolução nº 6/91 e alíneas a) e b) do nº2 do Artº 14º do CIVA");
}

// The mentions come from both lines' extra-tax exemptions, each code once, in first-appearance
// order: I14, S01, then X99. Known codes carry their mention after the code, while the unknown X99
// appears as the bare code. Line a's 14 % VAT adds no mention.
TEST(ExtraTaxes, ExemptionMentionsOfADocument) {
  documents::DocumentLine a;
  a.id = "l1";
  a.description = "Cerveja";
  a.quantity = 1;
  a.unitPrice = 100;
  a.taxRate = 14;
  ExtraTax iec = withIecTariff(withType({}, ExtraTaxType::IEC), *findIecTariff("2203.00.00"));
  iec.exemptionCode = "I14";
  ExtraTax is = withType({}, ExtraTaxType::IS);
  is.exemptionCode = "S01";
  ExtraTax unknown = withType({}, ExtraTaxType::CEOC);
  unknown.exemptionCode = "X99";
  a.extraTaxes = std::vector<ExtraTax>{iec, is};
  documents::DocumentLine b = a;
  b.id = "l2";
  b.extraTaxes = std::vector<ExtraTax>{is, unknown, iec};
  const std::vector<documents::DocumentLine> lines{a, b};
  const auto totals = documents::computeTotals(lines, 0, 0);
  EXPECT_EQ(exemptionMentions(totals),
            (std::vector<std::string>{"I14 Isenção nos termos do anexo I da LIEC", "S01 Isento nos termos do CIS", "X99"}));
}

}  // namespace
}  // namespace nimbora::products
