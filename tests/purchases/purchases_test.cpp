// Purchases over a real store file: every refusal leaves purchases, stock and history as they
// were; a purchase brings its products into stock and voiding takes them out again, refused once
// they have been sold; paying, the derived overdue state, filters, sorting and the summary.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "client/core/app_error.hpp"
#include "client/purchases/purchases.hpp"
#include "client/stock/stock.hpp"
#include "client/suppliers/suppliers.hpp"
#include "tests/support/refusal.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;
using namespace nimbora::purchases;
using documents::LineKind;

namespace {

// The world's today (Angola): 2026-03-05.
const std::string kToday = "2026-03-05";

// world is declared first, so it exists when ctx and the service references below are bound from
// it. Those references come from the world and are only valid while the fixture lives.
struct Fixture {
  test::World world{{.areas = {test::Area::documents, test::Area::products, test::Area::suppliers, test::Area::stock,
                               test::Area::purchases},
                     .fakeCustomers = true}};
  core::Context& ctx = world.admin();
  PurchaseService& purchases = world.services().get<PurchaseService>();
  suppliers::SupplierService& suppliers = world.services().get<suppliers::SupplierService>();
  stock::StockService& stock = world.services().get<stock::StockService>();

  // A supplier is created, and only when asked is it then updated to inactive. Callers get back
  // the stored copy with its id.
  suppliers::Supplier supplier(const std::string& name, const std::string& nif, bool active = true) {
    suppliers::Supplier s;
    s.name = name;
    s.nif = nif;
    s.city = "Luanda";
    auto stored = suppliers.create(ctx, s);
    if (!active) {
      stored.active = false;
      stored = suppliers.update(ctx, stored.id, stored);
    }
    return stored;
  }
  // Only physical products start with a stock of 0. Other kinds get none, which stockOf reads as
  // 0.
  products::Item item(const std::string& code, const std::string& name, LineKind kind = LineKind::product) {
    products::Item i;
    i.code = code;
    i.name = name;
    i.kind = kind;
    i.price = 1000;
    i.taxRateId = "iva14";
    if (kind == LineKind::product) i.stock = 0;
    return world.items().create(ctx, i);
  }
  // Reads the stored item again, so it shows the stock as purchases and sales left it.
  double stockOf(const products::Item& i) { return world.items().get(ctx, i.id).stock.value_or(0); }
  std::size_t movementCount() { return stock.movements(ctx).size(); }
};

// Without an itemId a line is an expense, which adds to the totals but moves no stock.
PurchaseLine line(const std::string& description, double quantity, double price, double rate = 14,
                  std::optional<std::string> itemId = std::nullopt) {
  PurchaseLine l;
  l.itemId = std::move(itemId);
  l.description = description;
  l.quantity = quantity;
  l.unitPrice = price;
  l.taxRate = rate;
  return l;
}

NewPurchase purchase(const std::string& supplierId, const std::string& reference, std::vector<PurchaseLine> lines,
                     const std::string& issueDate = kToday, const std::string& dueDate = "2026-04-04") {
  return {supplierId, reference, issueDate, dueDate, std::move(lines), std::nullopt};
}

}  // namespace

TEST(Purchases, RefusalsChangeNothing) {
  Fixture fx;
  const auto angomart = fx.supplier("Angomart, Lda.", "5417000001");
  const auto closed = fx.supplier("Fechada, S.A.", "5417000002", false);
  const auto rice = fx.item("P0001", "Arroz agulha 25 kg");
  const auto consulting = fx.item("S0001", "Consultoria (hora)", LineKind::service);
  // The one accepted purchase sets the baseline: rice at 4 and one movement. After every refused
  // case below, the loop checks that nothing has moved from it.
  fx.purchases.create(fx.ctx, purchase(angomart.id, "FT A/12", {line("Arroz", 4, 900, 14, rice.id)}));
  // NaN quantities and prices must be refused with the same messages as zero and negative values.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto ok = [&](std::vector<PurchaseLine> lines) { return purchase(angomart.id, "FT A/99", std::move(lines)); };

  struct Case {
    const char* what;
    NewPurchase input;
    std::string refusal;
    std::string role = "admin";
  };
  // A purchase with one valid rice line and one service line is refused as a whole, so the rice
  // line adds no stock either. The repeated reference differs only in case and padding and still
  // counts as the same. An unknown item id gets the same message as a service.
  const Case cases[] = {
      {"no supplier", purchase("  ", "FT 1", {line("Papel", 1, 10)}), "validation: Selecione um fornecedor."},
      {"unknown supplier", purchase("s-404", "FT 1", {line("Papel", 1, 10)}), "validation: Selecione um fornecedor."},
      {"inactive supplier", purchase(closed.id, "FT 1", {line("Papel", 1, 10)}),
       "validation: O fornecedor está inativo."},
      {"no lines", ok({}), "validation: Adicione pelo menos uma linha."},
      {"blank reference", purchase(angomart.id, "   ", {line("Papel", 1, 10)}),
       "validation: Indique o número do documento do fornecedor."},
      {"due before the date", purchase(angomart.id, "FT 1", {line("Papel", 1, 10)}, kToday, "2026-03-04"),
       "validation: O vencimento não pode ser anterior à data."},
      {"blank description", ok({line(" ", 1, 10)}), "validation: Escreva a descrição de cada linha."},
      {"negative quantity", ok({line("Papel", -1, 10)}), "validation: A quantidade tem de ser maior que zero."},
      {"zero quantity", ok({line("Papel", 0, 10)}), "validation: A quantidade tem de ser maior que zero."},
      {"quantity not a number", ok({line("Papel", nan, 10)}), "validation: A quantidade tem de ser maior que zero."},
      {"negative price", ok({line("Papel", 1, -0.01)}), "validation: O preço unitário não pode ser negativo."},
      {"price not a number", ok({line("Papel", 1, nan)}), "validation: O preço unitário não pode ser negativo."},
      {"a service for stock", ok({line("Arroz", 2, 900, 14, rice.id), line("Horas de apoio", 2, 5000, 14, consulting.id)}),
       "validation: \"Horas de apoio\": só os produtos físicos recebem stock."},
      {"an unknown product", ok({line("Fantasma", 2, 900, 14, "i-404")}),
       "validation: \"Fantasma\": só os produtos físicos recebem stock."},
      {"the supplier's reference again, other case and blanks",
       purchase(angomart.id, "  ft a/12 ", {line("Arroz", 1, 900, 14, rice.id)}),
       "duplicate: Já existe uma compra deste fornecedor com esse número de documento."},
      {"a user who may not register", ok({line("Papel", 1, 10)}),
       "forbidden: Não tem permissão para esta operação.", "readonly"},
  };
  for (const auto& c : cases) {
    auto& ctx = fx.world.as(c.role);
    // test::refusal gives the refusal as code, colon, message.
    EXPECT_EQ(test::refusal([&] { fx.purchases.create(ctx, c.input); }), c.refusal) << c.what;
    // The list still holds only the baseline purchase after each case.
    EXPECT_EQ(fx.purchases.list(fx.ctx, {}).size(), 1u) << c.what;
    EXPECT_DOUBLE_EQ(fx.stockOf(rice), 4) << c.what;
    EXPECT_EQ(fx.movementCount(), 1u) << c.what;
  }
}

TEST(Purchases, RegisteringAddsStockAndVoidingTakesItOut) {
  Fixture fx;
  const auto angomart = fx.supplier("Angomart, Lda.", "5417000001");
  const auto other = fx.supplier("Outro Fornecedor", "5417000003");
  const auto rice = fx.item("P0001", "Arroz agulha 25 kg");
  const auto oil = fx.item("P0002", "Óleo 5 L");

  // The padded reference is stored trimmed, as the next check shows.
  const auto p = fx.purchases.create(
      fx.ctx, purchase(angomart.id, "  FT A/12 ",
                       {line("Arroz", 10, 900, 14, rice.id), line("Transporte", 1, 5000, 7),
                        line("Arroz (oferta)", 2.5, 0, 0, rice.id), line("Óleo", 3, 1500, 14, oil.id)}));
  EXPECT_EQ(p.reference, "FT A/12");
  EXPECT_EQ(p.supplierName, "Angomart, Lda.");
  EXPECT_EQ(p.supplierNif, "5417000001");
  EXPECT_EQ(p.status, PurchaseStatus::pending);
  // 9000 + 5000 + 0 + 4500 at 14 %, 7 %, 0 % and 14 %.
  EXPECT_DOUBLE_EQ(p.net, 18500);
  // 9000 × 14 % = 1260, 5000 × 7 % = 350, the free rice at 0 % adds 0, and 4500 × 14 % = 630. The
  // tax is 2240 and the total 20740.
  EXPECT_DOUBLE_EQ(p.tax, 1260 + 350 + 630);
  EXPECT_DOUBLE_EQ(p.total, 18500 + 2240);
  EXPECT_EQ(fx.purchases.get(fx.ctx, p.id), p);

  // Both lines of the rice summed into one movement; the expense line moves nothing.
  EXPECT_DOUBLE_EQ(fx.stockOf(rice), 12.5);
  EXPECT_DOUBLE_EQ(fx.stockOf(oil), 3);
  auto moves = fx.stock.movements(fx.ctx);
  ASSERT_EQ(moves.size(), 2u);
  for (const auto& m : moves) {
    EXPECT_EQ(m.kind, stock::MovementKind::purchase);
    EXPECT_EQ(m.reference, "FT A/12");
    // Stock started at 0, so each first movement's balance equals its quantity.
    EXPECT_DOUBLE_EQ(m.qty, m.balance);
  }

  // Another supplier may use the same reference; the same one only once the first is void.
  fx.purchases.create(fx.ctx, purchase(other.id, "FT A/12", {line("Arroz", 1, 900, 14, rice.id)}));
  // A reason of " erro " is refused with the missing-reason message.
  EXPECT_EQ(test::refusal([&] { fx.purchases.void_(fx.ctx, p.id, " erro "); }),
            "validation: Indique o motivo da anulação.");
  const auto voided = fx.purchases.void_(fx.ctx, p.id, "Fatura registada em duplicado");
  EXPECT_EQ(voided.status, PurchaseStatus::void_);
  EXPECT_EQ(voided.voidReason, "Fatura registada em duplicado");
  // The void takes out only what this purchase brought: rice 13.5 − 12.5 = 1 and oil 3 − 3 = 0.
  EXPECT_DOUBLE_EQ(fx.stockOf(rice), 1);
  EXPECT_DOUBLE_EQ(fx.stockOf(oil), 0);
  moves = fx.stock.movements(fx.ctx);
  // Two purchase movements, one from the other supplier and two voids, newest first, so the voids
  // are at indexes 0 and 1.
  ASSERT_EQ(moves.size(), 5u);
  EXPECT_EQ(moves[0].kind, stock::MovementKind::purchase_void);
  EXPECT_EQ(moves[1].kind, stock::MovementKind::purchase_void);
  EXPECT_DOUBLE_EQ(moves[1].qty, -12.5);
  EXPECT_DOUBLE_EQ(moves[1].balance, 1);
  EXPECT_EQ(moves[1].reference, "FT A/12");
  EXPECT_EQ(test::refusal([&] { fx.purchases.void_(fx.ctx, p.id, "Outra vez anulada"); }),
            "invalid_state: A compra já está anulada.");
  // With the first purchase void, its reference is free again for the same supplier, in any case.
  // Rice goes from 1 to 2.
  fx.purchases.create(fx.ctx, purchase(angomart.id, "ft a/12", {line("Arroz", 1, 900, 14, rice.id)}));
  EXPECT_DOUBLE_EQ(fx.stockOf(rice), 2);
}

TEST(Purchases, VoidingIsRefusedOnceTheStockHasBeenSold) {
  Fixture fx;
  const auto angomart = fx.supplier("Angomart, Lda.", "5417000001");
  const auto rice = fx.item("P0001", "Arroz agulha 25 kg");
  // 10 rice come in, and the sale below takes 3, leaving 7.
  const auto p = fx.purchases.create(fx.ctx, purchase(angomart.id, "FT A/12", {line("Arroz", 10, 900, 14, rice.id)}));
  documents::DocumentInput sale;
  sale.type = documents::DocumentType::FT;
  sale.customerId = "c-1";
  sale.issueDate = kToday;
  sale.dueDate = kToday;
  documents::DocumentLine l;
  l.id = "l-1";
  l.itemId = rice.id;
  l.kind = LineKind::product;
  l.description = rice.name;
  l.quantity = 3;
  l.unitPrice = 1200;
  l.taxRate = 14;
  sale.lines = {l};
  fx.world.docs().save(fx.ctx, sale, true);
  ASSERT_DOUBLE_EQ(fx.stockOf(rice), 7);

  // Voiding needs to take out 10 but only 7 remain, so it is refused. The purchase, the stock and
  // the two movements stay as they were.
  EXPECT_EQ(test::refusal([&] { fx.purchases.void_(fx.ctx, p.id, "Mercadoria devolvida"); }),
            "insufficient_stock: Stock insuficiente de \"Arroz agulha 25 kg\": disponível 7, pedido 10.");
  EXPECT_EQ(fx.purchases.get(fx.ctx, p.id).status, PurchaseStatus::pending);
  EXPECT_DOUBLE_EQ(fx.stockOf(rice), 7);
  EXPECT_EQ(fx.movementCount(), 2u);
}

TEST(Purchases, PayingOverdueStateFiltersSortingAndSummary) {
  Fixture fx;
  const auto a = fx.supplier("Angomart, Lda.", "5417000001");
  const auto b = fx.supplier("Bengo Distribuição", "5417000004");
  const auto overdue =
      fx.purchases.create(fx.ctx, purchase(a.id, "A-1", {line("Papel", 1, 1000)}, "2026-02-01", "2026-03-04"));
  const auto dueToday =
      fx.purchases.create(fx.ctx, purchase(a.id, "A-2", {line("Toner", 1, 3000)}, "2026-02-20", kToday));
  const auto fromB = fx.purchases.create(fx.ctx, purchase(b.id, "B-1", {line("Água", 2, 1000)}, "2026-03-01"));
  const auto voided = fx.purchases.create(fx.ctx, purchase(b.id, "B-2", {line("Café", 1, 500)}, "2026-03-02"));
  fx.purchases.void_(fx.ctx, voided.id, "Registada por engano");

  EXPECT_EQ(fx.purchases.get(fx.ctx, overdue.id).status, PurchaseStatus::overdue);
  EXPECT_EQ(fx.purchases.get(fx.ctx, dueToday.id).status, PurchaseStatus::pending);
  const auto ids = [&](const PurchaseFilter& f) {
    std::vector<std::string> out;
    for (const auto& p : fx.purchases.list(fx.ctx, f)) out.push_back(p.reference);
    return out;
  };
  using V = std::vector<std::string>;
  // With no filter, every purchase is listed, void ones included, newest issue date first.
  EXPECT_EQ(ids({}), (V{"B-2", "B-1", "A-2", "A-1"}));
  EXPECT_EQ(ids({.status = PurchaseStatus::overdue}), V{"A-1"});
  // pending excludes both the overdue and the void purchase.
  EXPECT_EQ(ids({.status = PurchaseStatus::pending}), (V{"B-1", "A-2"}));
  EXPECT_EQ(ids({.supplierId = a.id}), (V{"A-2", "A-1"}));
  // The date range includes both ends: A-2 is issued on the first day of it and B-1 on the last.
  EXPECT_EQ(ids({.from = "2026-02-20", .to = "2026-03-01"}), (V{"B-1", "A-2"}));

  // Totals with 14 % are 1140, 3420, 2280 and 570, so ascending order starts with B-2 at 570 and
  // then A-1 at 1140. The page total counts all four.
  const auto page = fx.purchases.page(fx.ctx, {}, {.field = "total", .desc = false}, {.page = 0, .pageSize = 2});
  EXPECT_EQ(page.total, 4u);
  ASSERT_EQ(page.rows.size(), 2u);
  EXPECT_EQ(page.rows[0].reference, "B-2");
  EXPECT_EQ(page.rows[1].reference, "A-1");

  // The summary leaves out the void purchase: three count. Open is the sum of their totals, and
  // only A-1's 1140 is overdue.
  const auto s = summarize(fx.purchases.list(fx.ctx, {}));
  EXPECT_EQ(s.count, 3);
  EXPECT_DOUBLE_EQ(s.tax, 140 + 420 + 280);
  EXPECT_DOUBLE_EQ(s.open, 1140 + 3420 + 2280);
  EXPECT_DOUBLE_EQ(s.overdue, 1140);
  EXPECT_EQ(s.overdueCount, 1);

  // An overdue purchase can be paid; a paid or void one no longer.
  EXPECT_EQ(test::refusal([&] { fx.purchases.markPaid(fx.ctx, overdue.id, "Bitcoin"); }),
            "validation: Escolha a forma de pagamento.");
  const auto paid = fx.purchases.markPaid(fx.ctx, overdue.id, "Multicaixa");
  EXPECT_EQ(paid.status, PurchaseStatus::paid);
  // The payment date is the fixed today.
  EXPECT_EQ(paid.paidAt, kToday);
  EXPECT_EQ(paid.paymentMethod, "Multicaixa");
  EXPECT_EQ(fx.purchases.get(fx.ctx, overdue.id), paid);
  // Both a paid and a void purchase get the same invalid_state refusal.
  for (const auto& id : {overdue.id, voided.id}) {
    EXPECT_EQ(test::refusal([&] { fx.purchases.markPaid(fx.ctx, id, "Numerário"); }),
              "invalid_state: Esta compra já não pode ser paga.");
  }
  EXPECT_EQ(test::refusal([&] { fx.purchases.markPaid(fx.ctx, "p-404", "Numerário"); }),
            "not_found: Compra não encontrada.");
  EXPECT_EQ(test::refusal([&] { fx.purchases.markPaid(fx.world.as("readonly"), dueToday.id, "Numerário"); }),
            "forbidden: Não tem permissão para esta operação.");
}

TEST(PurchaseRules, DueDateFromTheSupplierTerms) {
  struct Case {
    std::string date;
    int days;
    std::string due;
  };
  // The cases cross a month end, a leap day and a year end, add zero days, and give an empty
  // result for a date that does not exist.
  const Case cases[] = {{"2026-01-10", 45, "2026-02-24"}, {"2026-02-27", 2, "2026-03-01"}, {"2028-02-28", 1, "2028-02-29"},
                        {"2026-12-31", 0, "2026-12-31"},  {"2026-12-15", 30, "2027-01-14"}, {"2026-02-30", 30, ""}};
  for (const auto& c : cases) EXPECT_EQ(dueDateFor(c.date, c.days), c.due) << c.date << " + " << c.days;
}

// What the form lists after "Falta:" and whether it may be sent: only the Part's items are
// named; a blank date or a negative price keeps the button off without an item of their own.
TEST(PurchaseRules, WhatTheFormStillLacks) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto complete = purchase("s-1", "FT 1", {line("Arroz", 2, 100)});
  struct Case {
    std::string name;
    std::function<void(NewPurchase&)> change;
    std::string missing;
    bool ready;
  };
  // Missing items appear after "Falta: ", joined by "; ", in a fixed order. Zero and NaN
  // quantities share one item. A negative or NaN price or a missing date add no item yet still
  // keep readyToSave false.
  const Case cases[] = {
      {"complete", [](NewPurchase&) {}, "", true},
      {"fresh form",
       [](NewPurchase& p) {
         p.supplierId = "";
         p.reference = "  ";
         p.lines = {line("", 1, 0)};
       },
       "Falta: escolha o fornecedor; indique o número do documento do fornecedor; escreva a descrição de cada linha.",
       false},
      {"due before date", [](NewPurchase& p) { p.dueDate = "2026-03-04"; },
       "Falta: o vencimento não pode ser anterior à data.", false},
      {"due on the date", [](NewPurchase& p) { p.dueDate = kToday; }, "", true},
      {"zero and non-numeric quantities",
       [&](NewPurchase& p) { p.lines = {line("A", 0, 1), line("B", nan, 1)}; },
       "Falta: a quantidade tem de ser maior que zero.", false},
      {"negative price", [](NewPurchase& p) { p.lines[0].unitPrice = -1; }, "", false},
      {"non-numeric price", [&](NewPurchase& p) { p.lines[0].unitPrice = nan; }, "", false},
      {"no date", [](NewPurchase& p) { p.issueDate = ""; }, "", false},
  };
  for (const auto& c : cases) {
    auto p = complete;
    c.change(p);
    // An empty list of missing items gives an empty text.
    EXPECT_EQ(missingText(missingBeforeSave(p)), c.missing) << c.name;
    EXPECT_EQ(readyToSave(p), c.ready) << c.name;
  }
}

// The foreign-services file over registered purchases: only the lines without a product of
// purchases not void, in the period, from suppliers outside Angola, with their value to the cent.
TEST(Purchases, ForeignServicesFileListsServiceLinesOfForeignSuppliers) {
  Fixture fx;
  suppliers::Supplier lisbon;
  lisbon.name = "Consultores do Tejo, Lda.";
  lisbon.nif = "PT501999888";
  lisbon.city = "Lisboa";
  lisbon.country = "pt";
  // This supplier is created directly so its country can be set. The lowercase pt comes back as
  // Portugal with code PT in the row.
  lisbon = fx.suppliers.create(fx.ctx, lisbon);
  // The Luanda supplier keeps the helper's default country and contributes no rows.
  const auto luanda = fx.supplier("Serviços Luanda, Lda.", "5000111222");
  const auto box = fx.item("CX-01", "Caixa de cartão");
  auto buy = [&](const suppliers::Supplier& s, const std::string& ref, std::vector<PurchaseLine> lines,
                 const std::string& date) {
    return fx.purchases.create(fx.ctx, purchase(s.id, ref, std::move(lines), date, date));
  };
  // 1.5 × 1000.333 = 1500.4995, which appears as 1500.5 at the cent. The box line names a product
  // and is left out. The 0 % licence line is kept.
  buy(lisbon, "FT 2026/7",
      {line("Auditoria informática", 1.5, 1000.333, 14), line("Caixas", 10, 50, 14, box.id),
       line("Licença de software", 1, 250, 0)},
      "2026-02-10");
  // Outside the period, void, or from the Luanda supplier: none of these three purchases gives a
  // row.
  buy(lisbon, "FT 2026/1", {line("Fora do período", 1, 100)}, "2026-01-31");
  const auto voided = buy(lisbon, "FT 2026/9", {line("Anulada", 1, 100)}, "2026-02-20");
  fx.purchases.void_(fx.ctx, voided.id, "Fatura enviada por engano");
  buy(luanda, "FT L/3", {line("Limpeza", 1, 100)}, "2026-02-15");

  std::vector<SupplierCountry> countries;
  // The country of each supplier comes from the stored suppliers, matched by id.
  for (const auto& s : fx.suppliers.list(fx.ctx)) countries.push_back({s.id, s.country});
  const auto rows = foreignServices(fx.purchases.list(fx.ctx, {}), countries, "2026-02-01", "2026-02-28");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (ForeignServiceRow{"2026-02-10", "Consultores do Tejo, Lda.", "Portugal", "PT", "PT501999888",
                                        "FT 2026/7", "Auditoria informática", 1500.5, 14}));
  EXPECT_EQ(rows[1].description, "Licença de software");
  EXPECT_EQ(rows[1].taxRate, 0);

  // The file name carries both ends of the period. The body starts with three fixed bytes before
  // the header, separates fields with semicolons and rows with CRLF, and has no line break after
  // the last row.
  const auto file = foreignServicesCsv("2026-02-01", "2026-02-28", rows);
  EXPECT_EQ(file.fileName, "servicos-estrangeiro-2026-02-01-2026-02-28.csv");
  EXPECT_EQ(file.body,
            "\xEF\xBB\xBF"
            "Data;Fornecedor;País;Código do país;Identificação fiscal;Documento;Descrição do serviço;Valor (sem IVA);"
            "Taxa de IVA na fatura\r\n"
            "2026-02-10;Consultores do Tejo, Lda.;Portugal;PT;PT501999888;FT 2026/7;Auditoria informática;1500.5;14\r\n"
            "2026-02-10;Consultores do Tejo, Lda.;Portugal;PT;PT501999888;FT 2026/7;Licença de software;250;0");
  // Nothing was bought in the following month, so that period is empty.
  EXPECT_TRUE(foreignServices(fx.purchases.list(fx.ctx, {}), countries, "2026-03-01", "2026-03-31").empty());
}

TEST(PurchaseRules, PreviousCalendarMonth) {
  // The cases cover a leap February, the wrap into the previous year and a month of 30 days.
  const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
      {"2026-03-05", {"2026-02-01", "2026-02-28"}},
      {"2028-03-31", {"2028-02-01", "2028-02-29"}},
      {"2026-01-01", {"2025-12-01", "2025-12-31"}},
      {"2026-05-31", {"2026-04-01", "2026-04-30"}},
  };
  for (const auto& [today, period] : cases) EXPECT_EQ(previousMonth(today), period) << today;
}
