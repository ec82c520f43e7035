// The local product service on a real store file: what it stores, what it refuses (and that a
// refusal changes nothing), paging and sorting, the save of the product screen and suggestions.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/app_error.hpp"
#include "client/products/items.hpp"
#include "tests/support/world.hpp"

namespace nimbora::test {
namespace {

using products::Item;
using products::ItemKind;

// A minimal item that passes every check: price 1000 and rate iva14. Each test changes only the
// field it is about. Code and name are passed as given, so padding reaches the service.
Item product(std::string code, std::string name, ItemKind kind = ItemKind::product) {
  Item it;
  it.code = std::move(code);
  it.name = std::move(name);
  it.kind = kind;
  it.price = 1000;
  it.taxRateId = "iva14";
  return it;
}

// Keeps the rows' order, so tests can compare orderings as plain vectors.
std::vector<std::string> codesOf(const std::vector<Item>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.code);
  return out;
}

// Runs f and returns the code of the AppError it throws, copying the message out when asked.
// Without a throw it returns "none", so a refusal that did not happen fails the comparison instead
// of passing silently. Exceptions of other types are not caught and fail the test.
std::string errorCode(const std::function<void()>& f, std::string* message = nullptr) {
  try {
    f();
  } catch (const core::AppError& e) {
    if (message) *message = e.message();
    return e.code();
  }
  return "none";
}

TEST(ItemService, CreateStoresTheCheckedProductAndReadsItBack) {
  World w;
  auto& ctx = w.admin();
  // Padding on code, name and unit checks that the service trims all three before storing.
  Item in = product("  P0001 ", "  Água Pura 1,5 L ");
  in.unit = " Cx ";
  in.exemptionCode = "M10";  // a 14 % rate keeps no exemption
  in.stock = 12;
  in.minStock = 2;
  // The IEC tariff is found by its code in the table and dereferenced, so that code must be in it.
  // The rate of 3 checked below comes from the tariff, not from anything set here.
  products::ExtraTax iec = products::withIecTariff(products::withType({}, products::ExtraTaxType::IEC), *products::findIecTariff("2202.10.00"));
  in.extraTaxes = std::vector<products::ExtraTax>{iec};
  const Item made = w.items().create(ctx, in);
  // The expected id relies on the world's fixed clock, so the first create of a test always gets
  // the same id.
  EXPECT_EQ(made.id, "i-1772704800000");
  EXPECT_EQ(made.code, "P0001");
  EXPECT_EQ(made.name, "Água Pura 1,5 L");
  EXPECT_EQ(made.unit, "Cx");
  // The M10 exemption is dropped because the item's 14 % rate needs none.
  EXPECT_FALSE(made.exemptionCode);
  // Reading back compares the whole item, so every cleaned field was also stored that way.
  EXPECT_EQ(w.items().get(ctx, made.id), made);
  EXPECT_EQ(w.items().get(ctx, made.id).extraTaxes->front().rate, 3);

  // Same millisecond, next id; a service keeps no stock.
  Item svc = product("S0001", "Instalação", ItemKind::service);
  svc.stock = 5;
  svc.minStock = 1;
  const Item s = w.items().create(ctx, svc);
  EXPECT_EQ(s.id, "i-1772704800001");
  // The stock and minimum of 5 and 1 set above are dropped to empty for a service.
  EXPECT_FALSE(w.items().get(ctx, s.id).stock);
  EXPECT_FALSE(w.items().get(ctx, s.id).minStock);

  const auto stats = w.items().stats(ctx);
  EXPECT_EQ(stats.total, 2);
  EXPECT_EQ(stats.active, 2);
  // Another company sees none of them.
  EXPECT_TRUE(w.items().list(w.as("admin", "t-mulemba")).empty());
  // Another company's id reads as not_found rather than forbidden.
  EXPECT_EQ(errorCode([&] { w.items().get(w.as("admin", "t-mulemba"), made.id); }), "not_found");
}

TEST(ItemService, RefusalsGiveTheFormsMessageAndChangeNothing) {
  World w;
  auto& ctx = w.admin();
  w.items().create(ctx, product("P0001", "Arroz"));
  // An IS entry with only its type is incomplete. The copy gains an exemption code and so becomes
  // a complete entry.
  products::ExtraTax incomplete = products::withType({}, products::ExtraTaxType::IS);
  products::ExtraTax exempt = incomplete;
  exempt.exemptionCode = "S01";
  // Each case edits a fresh valid item, so exactly one rule is broken per case. The expected code
  // and message are compared as well, so the wording is part of the test. The duplicate case
  // differs from P0001 only in case, so codes clash without regard to case.
  struct Case {
    std::string what;
    std::function<void(Item&)> change;
    std::string code, message;
  } cases[] = {
      {"código vazio", [](Item& i) { i.code = "  "; }, "validation", "Indique o código."},
      {"designação curta", [](Item& i) { i.name = " Á "; }, "validation", "Indique a designação."},
      {"unidade vazia", [](Item& i) { i.unit = ""; }, "validation", "Indique a unidade."},
      {"preço negativo", [](Item& i) { i.price = -0.01; }, "validation", "Preço inválido."},
      {"taxa 0 sem motivo", [](Item& i) { i.taxRateId = "iva0"; }, "validation", "Escolha o motivo de isenção."},
      {"motivo desconhecido", [](Item& i) { i.taxRateId = "iva0"; i.exemptionCode = "M99"; }, "validation",
       "Escolha o motivo de isenção."},
      {"imposto incompleto", [&](Item& i) { i.extraTaxes = std::vector<products::ExtraTax>{exempt, incomplete}; },
       "validation", "Escolha a verba ou o produto da tabela de cada imposto, ou indique a isenção."},
      {"seis impostos", [&](Item& i) { i.extraTaxes = std::vector<products::ExtraTax>(6, exempt); }, "validation",
       "Um produto leva no máximo 5 outros impostos."},
      {"stock fracionário", [](Item& i) { i.stock = 1.5; }, "validation",
       "Indique um número inteiro igual ou superior a 0."},
      {"código repetido noutra caixa", [](Item& i) { i.code = "p0001"; }, "duplicate",
       "Já existe um produto com este código."},
  };
  // Every case starts again from P0002. If a refused create had stored anything, a later case or
  // the total check below would see it.
  for (const auto& c : cases) {
    Item in = product("P0002", "Feijão");
    c.change(in);
    std::string message;
    EXPECT_EQ(errorCode([&] { w.items().create(ctx, in); }, &message), c.code) << c.what;
    EXPECT_EQ(message, c.message) << c.what;
  }
  // A rate id the company does not have counts as 14 %: no exemption asked.
  Item unknownRate = product("P0003", "Massa");
  unknownRate.taxRateId = "iva-antiga";
  EXPECT_NO_THROW(w.items().create(ctx, unknownRate));
  // Two items, P0001 and P0003, so none of the ten refused creates stored anything.
  EXPECT_EQ(w.items().stats(ctx).total, 2);

  // Only roles with items.write change the catalogue.
  EXPECT_EQ(errorCode([&] { w.items().create(w.as("readonly"), product("P0009", "Sal")); }), "forbidden");
  // The id read with the admin context exists, so the only possible refusal is the role.
  EXPECT_EQ(errorCode([&] { w.items().update(w.as("readonly"), w.items().list(ctx)[0].id, {.active = false}); }),
            "forbidden");
  // An unknown id is reported as not_found.
  EXPECT_EQ(errorCode([&] { w.items().update(ctx, "i-0", {.active = false}); }), "not_found");
  // Still two active items, so the refused deactivation changed nothing.
  EXPECT_EQ(w.items().stats(ctx).active, 2);
}

TEST(ItemService, FullSaveClearsFurtherTaxesAndAPartialUpdateKeepsThem) {
  World w;
  auto& ctx = w.admin();
  Item in = product("P0001", "Cerveja");
  in.extraTaxes = std::vector<products::ExtraTax>{
      products::withIecTariff(products::withType({}, products::ExtraTaxType::IEC), *products::findIecTariff("2203.00.00"))};
  in.stock = 10;
  const Item made = w.items().create(ctx, in);

  // A partial update sends only active, and fields it leaves out, including the further taxes,
  // stay as stored.
  const Item off = w.items().update(ctx, made.id, {.active = false});
  EXPECT_FALSE(off.active);
  ASSERT_TRUE(off.extraTaxes);
  EXPECT_EQ(w.items().get(ctx, made.id).extraTaxes, in.extraTaxes);

  Item edited = w.items().get(ctx, made.id);
  // For saveItem, unlike update, an empty extraTaxes is a value: the full save writes it and
  // clears the stored taxes.
  edited.extraTaxes.reset();
  edited.price = 1500;
  edited.stock = 999;  // the form's full save never writes stock
  const Item saved = products::saveItem(ctx, w.items(), made.id, edited);
  EXPECT_FALSE(saved.extraTaxes);
  EXPECT_FALSE(w.items().get(ctx, made.id).extraTaxes);
  EXPECT_EQ(w.items().get(ctx, made.id).price, 1500);
  // The stock set to 999 was not written, so the created 10 remains.
  EXPECT_EQ(w.items().get(ctx, made.id).stock, 10);

  // Movements may leave a stock no form would accept; changing something else still works.
  w.store().write([&](store::Db& db) {
    db << "UPDATE items SET stock = 2.5 WHERE id = :id", soci::use(made.id);
  });
  // Updating another field succeeds even though the stored stock of 2.5 would fail the form's
  // integer rule.
  EXPECT_TRUE(w.items().update(ctx, made.id, {.active = true}).active);
  EXPECT_EQ(w.items().get(ctx, made.id).stock, 2.5);
  // A field the update does send is still checked.
  EXPECT_EQ(errorCode([&] { w.items().update(ctx, made.id, {.minStock = -1}); }), "validation");

  // Renaming the code onto another product's is refused too.
  w.items().create(ctx, product("P0002", "Sumo"));
  // Renaming a code onto another product's code is refused as on create.
  EXPECT_EQ(errorCode([&] { w.items().update(ctx, made.id, {.code = "P0002"}); }), "duplicate");
  // Changing the rate to 0 with an empty exemption is refused; with one it is kept.
  EXPECT_EQ(errorCode([&] { w.items().update(ctx, made.id, {.taxRateId = "iva0", .exemptionCode = ""}); }),
            "validation");
  // With an exemption given, the zero rate is accepted and the code is stored.
  EXPECT_EQ(w.items().update(ctx, made.id, {.taxRateId = "iva0", .exemptionCode = "M10"}).exemptionCode, "M10");
}

TEST(ItemService, SaveRetriesADuplicateAutomaticCodeOnceWithTheNextFree) {
  World w;
  auto& ctx = w.admin();
  // P0001, p0007 and P12 mix case and padding. The expected P0013 is one past the largest number
  // among 1, 7 and 12.
  w.items().create(ctx, product("P0001", "Arroz"));
  w.items().create(ctx, product("p0007", "Feijão"));
  w.items().create(ctx, product("P12", "Óleo"));
  // The form proposed P0001 from a stale list: saved as P0013.
  EXPECT_EQ(products::saveItem(ctx, w.items(), std::nullopt, product("P0001", "Açúcar")).code, "P0013");
  // A code the user typed is not replaced.
  std::string message;
  // p12 clashes with P12 without regard to case, and this code is refused rather than renumbered.
  EXPECT_EQ(errorCode([&] { products::saveItem(ctx, w.items(), std::nullopt, product("p12", "Sal")); }, &message),
            "duplicate");
  EXPECT_EQ(message, "Já existe um produto com este código.");
}

TEST(ItemService, PageSearchesFiltersAndSorts) {
  World w;
  auto& ctx = w.admin();
  // Items are created in this order, which the tie and list checks below depend on.
  auto add = [&](const char* code, const char* name, ItemKind kind, double price, bool active = true) {
    Item i = product(code, name, kind);
    i.price = price;
    i.active = active;
    w.items().create(ctx, i);
  };
  add("P10", "banana", ItemKind::product, 50);
  add("P2", "Água", ItemKind::product, 900);
  add("S1", "Consultoria", ItemKind::service, 100000, false);
  add("D1", "Licença 100%_pro", ItemKind::digital, 7.5);
  add("P9", "Abacate", ItemKind::product, 900);

  auto page = [&](const std::string& search, std::optional<ItemKind> kind, products::ItemPaging paging = {}) {
    return w.items().page(ctx, search, kind, paging);
  };
  // The default order puts P9 before P10, so numbers inside codes compare by value, not as text.
  EXPECT_EQ(codesOf(page("", std::nullopt).rows), (std::vector<std::string>{"D1", "P2", "P9", "P10", "S1"}));
  // Água sorts between Abacate and banana and ahead of lower-case banana, so the name order
  // ignores case and accents.
  EXPECT_EQ(codesOf(page("", std::nullopt, {.sort = "name"}).rows),
            (std::vector<std::string>{"P9", "P2", "P10", "S1", "D1"}));  // Água between Abacate and banana
  EXPECT_EQ(codesOf(page("", std::nullopt, {.sort = "price", .desc = true}).rows),
            (std::vector<std::string>{"S1", "P2", "P9", "P10", "D1"}));  // equal prices keep insertion order
  // An unknown sort field falls back to the default order.
  EXPECT_EQ(codesOf(page("", std::nullopt, {.sort = "bogus"}).rows)[0], "D1");
  // Pages count from 0. With two rows per page, page 1 holds only the third product.
  EXPECT_EQ(codesOf(page("", ItemKind::product, {.page = 1, .pageSize = 2}).rows),
            (std::vector<std::string>{"P10"}));  // page 2 of P2, P9 | P10
  // The total counts every matching row, not only those on the page.
  EXPECT_EQ(page("", ItemKind::product, {.page = 1, .pageSize = 2}).total, 3u);
  // The search is trimmed, and ÁGUA in capitals still finds Água.
  EXPECT_EQ(codesOf(page("  ÁGUA ", std::nullopt).rows), (std::vector<std::string>{"P2"}));
  EXPECT_EQ(codesOf(page("p1", std::nullopt).rows), (std::vector<std::string>{"P10"}));  // code or name
  // % and _ are matched as plain characters, so only the name containing 0%_ matches.
  EXPECT_EQ(codesOf(page("0%_", std::nullopt).rows), (std::vector<std::string>{"D1"}));  // no wildcards
  // A lone % finds nothing among services, which would not happen if it matched any text.
  EXPECT_TRUE(page("%", ItemKind::service).rows.empty());
  // list with a filter keeps creation order and includes the inactive S1. All five names contain
  // an a.
  EXPECT_EQ(codesOf(w.items().list(ctx, "a")), (std::vector<std::string>{"P10", "P2", "S1", "D1", "P9"}));
  const auto stats = w.items().stats(ctx);
  EXPECT_EQ(stats.total, 5);
  // Four of five are active because S1 was created inactive.
  EXPECT_EQ(stats.active, 4);
}

TEST(ItemSuggestions, SimilarNamesBestFirst) {
  World w;
  auto& ctx = w.admin();
  for (const char* name : {"Cerveja Cuca 33cl", "Cerveja Nocal 33cl", "Cimento Portland", "Cerveja Cuca lata",
                           "Cerveja Eka", "Cerveja Tigra", "Cerveja Booster"}) {
    Item i = product("", name);
    // Codes come from nextItemCode over the codes already stored, so each name gets the next free
    // product code.
    i.code = products::nextItemCode(ItemKind::product, codesOf(w.items().list(ctx)));
    w.items().create(ctx, i);
  }
  // A trimmed two-letter query returns no suggestions.
  EXPECT_TRUE(w.suggestions().items(ctx, " ab ").empty());
  const auto found = w.suggestions().items(ctx, "Cerveja Cuca");
  // Six names start with Cerveja, yet exactly five suggestions come back, and Cimento Portland is
  // not among them.
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(found[0].name.substr(0, 12), "Cerveja Cuca");
  EXPECT_EQ(found[0].price, 1000);
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_GT(*found[i].score, 0.2);
    // The score times 100 must be a whole number, so scores have at most two decimals. Each score
    // is also above 0.2 and no higher than the one before.
    EXPECT_EQ(*found[i].score * 100, std::round(*found[i].score * 100));
    if (i) {
      EXPECT_GE(*found[i - 1].score, *found[i].score);
    }
  }
  // A query sharing nothing with the stored names returns no suggestions.
  EXPECT_TRUE(w.suggestions().items(ctx, "Parafuso sextavado").empty());
}

}  // namespace
}  // namespace nimbora::test
