// Counter sales: the cart's document lines under each tax policy, the payment figures, and
// "Concluir venda" issuing one document per sale key.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client/core/app_error.hpp"
#include "client/products/items.hpp"
#include "client/companies/company_store.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;
using namespace nimbora::pos;
using documents::LineKind;

namespace {

// Sets only id, code, name, price, rate entry and exemption; kind and stock keep the defaults of
// `products::Item`, so callers set them when a case depends on them.
products::Item item(const std::string& id, double price, const std::string& rateId = "iva14",
                    std::optional<std::string> exemption = std::nullopt) {
  products::Item i;
  i.id = id;
  i.code = "P-" + id;
  i.name = "Artigo " + id;
  i.price = price;
  i.taxRateId = rateId;
  i.exemptionCode = std::move(exemption);
  return i;
}

// Gives three rate entries (14, 5 and 0) under the chosen tax code and passes the company through
// `saleCompany`. The tests below use "M00" as the code of a company whose every line is exempt.
SaleCompany company(const std::string& taxCode = "IVA14") {
  companies::Company c;
  c.tax.taxCode = taxCode;
  c.tax.taxRates = {{"iva14", "IVA 14%", 14, std::nullopt}, {"iva5", "IVA 5%", 5, std::nullopt}, {"iva0", "Isento", 0, std::nullopt}};
  return saleCompany(c);
}

}  // namespace

// Only the rate and exemption vary per case. Every other field is expected to come straight from
// the item and the arguments: position 3 gives id "pos-3", quantity 2, price 100, and no line
// discount.
TEST(SaleLines, RateAndExemptionFollowTheCompanyPolicy) {
  struct Case {
    const char* name;
    products::Item item;
    std::string taxCode;
    double rate;
    std::optional<std::string> exemption;
  };
  const Case cases[] = {
      {"rate of the item's entry", item("a", 100, "iva5"), "IVA14", 5, std::nullopt},
      {"unknown entry sells at 14", item("b", 100, "gone"), "IVA14", 14, std::nullopt},
      {"0 % without a code gets M02", item("c", 100, "iva0"), "IVA14", 0, "M02"},
      {"0 % keeps the item's code", item("d", 100, "iva0", "M12"), "IVA14", 0, "M12"},
      {"exempt company: every line with its code", item("e", 100, "iva14"), "M00", 0, "M00"},
  };
  for (const auto& c : cases) {
    auto line = cartLine(3, c.item, 2, company(c.taxCode));
    EXPECT_EQ(line.taxRate, c.rate) << c.name;
    EXPECT_EQ(line.exemptionCode, c.exemption) << c.name;
    EXPECT_EQ(line.id, "pos-3") << c.name;
    EXPECT_EQ(line.itemId, c.item.id) << c.name;
    EXPECT_EQ(line.code, c.item.code) << c.name;
    EXPECT_EQ(line.description, c.item.name) << c.name;
    EXPECT_EQ(line.quantity, 2) << c.name;
    EXPECT_EQ(line.unitPrice, 100) << c.name;
    EXPECT_EQ(line.discountPct, 0) << c.name;
  }
}

// Worked numbers: one unit at 1000 with a cart discount of 10 % gives net 900, tax 14 % of 900 =
// 126, total 1026. The shelf price with VAT is 1000 × 1.14 = 1140, or 1000 under the exempt "M00"
// company.
TEST(SaleLines, DiscountOnTheCartGivesTheDocumentTotals) {
  const auto lines = std::vector{cartLine(0, item("a", 1000), 1, company())};
  const auto t = documents::computeTotals(lines, 10, 0);
  EXPECT_EQ(t.net, 900);
  EXPECT_EQ(t.tax, 126);
  EXPECT_EQ(t.total, 1026);
  EXPECT_EQ(priceWithVat(item("a", 1000), company()), 1140);
  EXPECT_EQ(priceWithVat(item("a", 1000), company("M00")), 1000);
}

// `availableStock` returns a number only where stock limits the sale: a product while inventory is
// on. Services and everything with inventory off give nullopt. A default Company has inventory on,
// and turning off `modules.inventory` turns it off for the sale.
TEST(SaleLines, StockLimitsOnlyProductsWhileInventoryIsOn) {
  auto product = item("a", 10);
  product.stock = 2;
  auto service = item("s", 10);
  service.kind = LineKind::service;
  auto noStock = item("n", 10);  // a product with no stock recorded has none
  auto on = company();
  auto off = company();
  off.inventoryOn = false;
  EXPECT_EQ(availableStock(product, on), 2);
  EXPECT_EQ(availableStock(noStock, on), 0);
  EXPECT_EQ(availableStock(service, on), std::nullopt);
  EXPECT_EQ(availableStock(product, off), std::nullopt);
  companies::Company c;
  EXPECT_TRUE(saleCompany(c).inventoryOn);
  c.modules.inventory = false;
  EXPECT_FALSE(saleCompany(c).inventoryOn);
}

// Change is what was paid minus the total, floored at zero: 10000 − 9430 = 570, while paying 9000
// against 9430 gives 0 rather than −430.
TEST(SalePayment, ChangeIsNeverNegative) {
  EXPECT_EQ(changeFor(9430, 10000), 570);
  EXPECT_EQ(changeFor(9430, 9000), 0);
  EXPECT_EQ(changeFor(0.3, 0.5), 0.2);
  EXPECT_TRUE(isPaymentMethod("Multicaixa"));
  EXPECT_FALSE(isPaymentMethod("Bitcoin"));
}

// ---- Issuing, with the customers and products areas ----

class SaleIssue : public ::testing::Test {
 protected:
  // Water goes through `items.create` with 2 in stock at 14 %. The service is written straight
  // into the store with `insertItem`, so it stays at 0 % with no exemption code. The till opens
  // last, with a float of 5000, because issuing a sale needs an open till.
  SaleIssue() : world({.userName = "Ana Caixa"}), ctx(world.as()) {
    auto& items = world.items();
    products::Item water;
    water.code = "5601234567890";
    water.name = "Água mineral 1,5 L";
    water.price = 1000;
    water.taxRateId = "iva14";
    water.stock = 2;
    waterId = items.create(ctx, water).id;
    // At 0 % with no exemption code, as an import may leave it (the product form asks for one).
    products::Item service;
    service.id = "i-embrulho";
    service.code = "S0001";
    service.name = "Embrulho";
    service.kind = LineKind::service;
    service.price = 250;
    service.taxRateId = "iva0";
    world.store().write([&](store::Db& db) { products::insertItem(db, "t-kianda", service); });
    serviceId = service.id;
    world.cash().open(ctx, 5000);
  }

  // The cart is water (default 1) plus 2 of the service, with a 10 % discount, paid in cash.
  // Passing the same key lets a test send one sale twice.
  SaleRequest request(const std::string& key, double waterQty = 1) {
    SaleRequest r;
    r.key = key;
    r.cart = {{waterId, waterQty}, {serviceId, 2}};
    r.discountPct = 10;
    r.method = "Numerário";
    return r;
  }

  // Counts every t-kianda document straight from the store, so a refused sale can be shown to
  // leave nothing behind.
  long long countDocuments() {
    long long n = 0;
    world.store().read([&](store::Db& db) { db << "SELECT count(*) FROM documents WHERE tenant_id = 't-kianda'", soci::into(n); });
    return n;
  }

  // `world` must stay declared before `ctx`: the constructor binds `ctx` to `world.as()`, and
  // members are initialised in declaration order.
  test::World world;
  core::Context& ctx;
  std::string waterId, serviceId;
};

// The quote is computed from the same cart and discount, so the issued total must equal it. Lines
// keep cart order: the water is "pos-0", and the service at 0 % without a code gets M02. No
// customer NIF means the final consumer. The till's cash equals this one sale's total.
TEST_F(SaleIssue, IssuesOneFrToTheFinalConsumerAsTheCartSays) {
  const auto before = countDocuments();
  const auto quote = world.sales().quote(ctx, request("k-0000001").cart, 10);
  const auto sale = world.sales().completeSale(ctx, request("k-0000001"));
  EXPECT_FALSE(sale.repeated);
  const auto& doc = sale.document;
  EXPECT_EQ(doc.type, documents::DocumentType::FR);
  EXPECT_EQ(doc.status, documents::DocumentStatus::paid);
  EXPECT_FALSE(doc.customerNif);
  EXPECT_EQ(doc.issueDate, "2026-03-05");
  EXPECT_EQ(doc.paymentMethod, "Numerário");
  EXPECT_EQ(doc.globalDiscountPct, 10);
  ASSERT_EQ(doc.lines.size(), 2u);
  EXPECT_EQ(doc.lines[0].id, "pos-0");
  EXPECT_EQ(doc.lines[1].exemptionCode, "M02");
  EXPECT_EQ(doc.total, quote.total);
  EXPECT_EQ(countDocuments(), before + 1);
  EXPECT_EQ(world.cash().current(ctx)->summary.cash, doc.total);
}

// The first pair is sequential: the repeat returns the stored document, flagged as repeated. The
// threaded pair races one key from two users. Both must get the same id, and the till counts 2
// sales (keys ...2 and ...3), not 3.
TEST_F(SaleIssue, TheSameKeyNeverIssuesTwice) {
  const auto first = world.sales().completeSale(ctx, request("k-0000002"));
  const auto again = world.sales().completeSale(ctx, request("k-0000002"));
  EXPECT_TRUE(again.repeated);
  EXPECT_EQ(again.document.id, first.document.id);

  // A double click: two requests with one key at the same time.
  std::vector<std::string> ids(2);
  // Both threads spin on this flag, so their `completeSale` calls start as close together as
  // possible.
  std::atomic<bool> go{false};
  auto& second = world.as("sales");
  std::thread a([&] {
    while (!go) std::this_thread::yield();
    ids[0] = world.sales().completeSale(ctx, request("k-0000003")).document.id;
  });
  std::thread b([&] {
    while (!go) std::this_thread::yield();
    ids[1] = world.sales().completeSale(second, request("k-0000003")).document.id;
  });
  go = true;
  a.join();
  b.join();
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(world.cash().current(ctx)->summary.count, 2);
}

TEST_F(SaleIssue, AFailedSaleLeavesNothingAndItsKeyStaysUsable) {
  const auto before = countDocuments();
  struct Case {
    const char* name;
    SaleRequest request;
    const char* message;
  };
  // Water quantity 3 exceeds its stock of 2. Each other case breaks one rule while reusing key
  // k-0000004.
  auto overStock = request("k-0000004", 3);
  auto noKey = request("");
  auto badMethod = request("k-0000004");
  badMethod.method = "Fiado";
  auto empty = request("k-0000004");
  empty.cart.clear();
  auto badDiscount = request("k-0000004");
  badDiscount.discountPct = 101;
  const Case cases[] = {
      {"over the stock", overStock, "Stock insuficiente de \"Água mineral 1,5 L\"."},
      {"no key", noKey, "Venda sem identificação. Recarregue a página."},
      {"unknown method", badMethod, "Forma de pagamento inválida."},
      {"empty cart", empty, "O carrinho está vazio."},
      {"discount over 100", badDiscount, "O desconto deve estar entre 0 e 100%."},
  };
  for (const auto& c : cases) {
    try {
      world.sales().completeSale(ctx, c.request);
      ADD_FAILURE() << c.name;
    } catch (const core::AppError& e) {
      EXPECT_EQ(e.message(), c.message) << c.name;
    }
  }
  EXPECT_EQ(countDocuments(), before);
  // The key tried by every failed case still issues afterwards, as a first sale (not repeated),
  // with 2 waters that the stock covers.
  EXPECT_FALSE(world.sales().completeSale(ctx, request("k-0000004", 2)).repeated);
  EXPECT_EQ(countDocuments(), before + 1);

  // Once the till is closed (say, in another tab), a sale would be missing from every count.
  world.cash().close(ctx, 0);
  try {
    world.sales().completeSale(ctx, request("k-0000005"));
    ADD_FAILURE() << "sold with the till closed";
  } catch (const core::AppError& e) {
    EXPECT_EQ(e.message(), "Não há caixa aberta.");
  }
  EXPECT_EQ(countDocuments(), before + 1);
}

// In Luanda's first hour of a day (23:00–24:00 UTC) new documents take Angola's date, the one
// issuing checks against: a sale after a document already dated that day still issues.
TEST(SaleIssueDate, NewDocumentsTakeAngolaDateInItsFirstHour) {
  using namespace std::chrono_literals;
  // At 23:30 UTC it is already the next day in Luanda. Both sales and the credit note prepared
  // from the first take 2026-03-06, not the UTC date.
  test::World world({.now = test::kNow + 13h + 30min, .userName = "Ana Caixa"});  // 23:30 UTC
  auto& ctx = world.as();
  products::Item water;
  water.code = "5601234567891";
  water.name = "Água tónica";
  water.price = 500;
  water.taxRateId = "iva14";
  water.stock = 10;
  const auto itemId = world.items().create(ctx, water).id;
  world.cash().open(ctx, 1000);
  auto sale = [&](const std::string& key) {
    SaleRequest r;
    r.key = key;
    r.cart = {{itemId, 1}};
    r.method = "Numerário";
    return world.sales().completeSale(ctx, r).document;
  };
  const auto first = sale("k-0000101");
  EXPECT_EQ(first.issueDate, "2026-03-06");
  EXPECT_EQ(sale("k-0000102").issueDate, "2026-03-06");
  EXPECT_EQ(world.docs().prepareRelated(ctx, first.id, documents::DocumentType::NC).issueDate, "2026-03-06");

  // A second, whole-app world at the same instant checks that the document editor pre-fills its
  // issue date with the same Luanda date.
  test::World app({.now = test::kNow + 13h + 30min, .wholeApp = true});
  test::Browser browser(app);
  browser.post("/login", {{"email", "demo@nimbora.example"}, {"password", "abcd"}});
  browser.post("/empresas/selecionar", {{"tenantId", "t-kianda"}});
  const auto editor = browser.get("/documentos/novo?tipo=FT");
  EXPECT_NE(editor.body.find("id=\"ed-issue-date\" value=\"2026-03-06\""), std::string::npos);
}
