// Stock movements over a real store file: every rule of issuing, crediting, voiding and adjusting
// as steps with the stock after each; the history's running stock; refusals that leave stock and
// history as they were; the module switched off; two tills selling the last unit at once.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "client/core/app_error.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/services.hpp"
#include "client/stock/stock.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;
using namespace nimbora::stock;
using documents::Document;
using documents::DocumentInput;
using documents::DocumentType;
using documents::LineKind;

namespace {

// The tenant whose modules column setInventory rewrites, so the fixture's contexts must act in
// this tenant for the module switch to have any effect.
const std::string kTenant = "t-kianda";
// Issue and due date of every document that sale builds.
const std::string kDate = "2026-03-05";

// Installs only the documents, products and stock areas these tests exercise.
test::WorldOptions stockWorld() {
  return {.areas = {test::Area::documents, test::Area::products, test::Area::stock}, .fakeCustomers = true};
}

// Builds an item at a fixed price of 1000 with the iva14 rate; only product-kind items get a stock
// and a zero minimum, so a service keeps no stock at all (checked near the end of the first test).
products::Item product(const std::string& code, const std::string& name, double stock,
                       LineKind kind = LineKind::product) {
  products::Item i;
  i.code = code;
  i.name = name;
  i.kind = kind;
  i.price = 1000;
  i.taxRateId = "iva14";
  if (kind == LineKind::product) {
    i.stock = stock;
    i.minStock = 0;
  }
  return i;
}

// The line id joins the item id with std::to_string of the quantity, e.g. "l-<id>-3.000000"; the
// tax rate is fixed at 14.
documents::DocumentLine itemLine(const products::Item& item, double quantity) {
  documents::DocumentLine l;
  l.id = "l-" + item.id + "-" + std::to_string(quantity);
  l.itemId = item.id;
  l.code = item.code;
  l.kind = item.kind;
  l.description = item.name;
  l.quantity = quantity;
  l.unitPrice = item.price;
  l.taxRate = 14;
  return l;
}

// Builds a sale for customer "c-1" dated kDate; only types in paidOnIssueTypes get a cash payment
// method, the others are left without one.
DocumentInput sale(DocumentType type, std::vector<documents::DocumentLine> lines) {
  DocumentInput in;
  in.type = type;
  in.customerId = "c-1";
  in.issueDate = kDate;
  in.dueDate = kDate;
  in.lines = std::move(lines);
  if (documents::paidOnIssueTypes.contains(type)) in.paymentMethod = "Numerário";
  return in;
}

// A credit note tied to the original through relatedTo, with a return note as its reason.
DocumentInput creditNote(const Document& of, std::vector<documents::DocumentLine> lines) {
  auto in = sale(DocumentType::NC, std::move(lines));
  in.relatedTo = of.id;
  in.notes = "Anulação parcial: devolução de mercadoria";
  return in;
}

// One world per test; ctx is the admin context that every call here uses unless a test picks
// another role.
struct Fixture {
  test::World world{stockWorld()};
  core::Context& ctx = world.admin();
  documents::DocumentService& docs = world.docs();
  StockService& stock = world.services().get<StockService>();

  products::Item add(const products::Item& item) { return world.items().create(ctx, item); }
  // A stock that is unset, as for a service, reads as 0.
  double stockOf(const products::Item& item) { return world.items().get(ctx, item.id).stock.value_or(0); }
  // Counts the stock_movements rows straight from the store rather than through the service, so
  // refusal tests can prove that no row was written.
  long long movementCount() {
    long long n = 0;
    world.store().read([&](store::Db& db) { db << "SELECT count(*) FROM stock_movements", soci::into(n); });
    return n;
  }
  // Writes "{}" to switch inventory on and {"inventory":false} to switch it off; the tests rely on
  // an empty modules object meaning every module is on.
  void setInventory(bool on) {
    world.sql([&](store::Db& db) {
      const std::string modules = on ? "{}" : "{\"inventory\":false}";
      db << "UPDATE tenants SET modules = :m WHERE id = :t", soci::use(modules), soci::use(kTenant);
    });
  }
};

// Turns a core::AppError into "code: message" and returns an empty string when f finishes
// normally; any other exception still propagates.
std::string issueRefusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const core::AppError& e) {
    return e.code() + ": " + e.message();
  }
  return "";
}

}  // namespace

TEST(StockMovements, EachDocumentAndAdjustmentMovesStockOnce) {
  Fixture fx;
  const auto rice = fx.add(product("P0001", "Arroz agulha 25 kg", 10));
  const auto consulting = fx.add(product("S0001", "Consultoria (hora)", 0, LineKind::service));
  Document ft, nc, fr;
  documents::DocumentLine free;  // no item: never moves stock
  free.id = "l-livre";
  free.description = "Transporte";
  free.quantity = 2;
  free.unitPrice = 500;
  free.taxRate = 14;

  // Each step runs, then the rice's stock and the movement list are checked; a step whose kind is
  // unset must add no movement.
  struct Step {
    const char* what;
    std::function<void()> run;
    double stock;                     // of the rice after the step
    std::optional<MovementKind> kind;  // of the newest movement, when the step adds one
    // Signed quantity of the newest movement: negative when stock leaves, positive when it comes
    // back.
    double qty = 0;
  };
  // Rice starts at 10 and moves 10 − 3 = 7, + 1 = 8, − 1 = 7, + 3 = 10, − 4 = 6, unchanged for the
  // proforma and the draft, − 1 = 5, + 0.125 = 5.125, − 2 = 3.125, then the counts set 10
  // (+6.875), 10 again (a movement of 0) and 7.5 (−2.5).
  const Step steps[] = {
      {"FT of 3, beside a service and a free line", [&] {
         // The service and the free line add no movement of their own: only one sale movement of
         // −3 is expected.
         ft = fx.docs.save(fx.ctx, sale(DocumentType::FT, {itemLine(rice, 3), itemLine(consulting, 5), free}), true);
       }, 7, MovementKind::sale, -3},
      {"NC returning 1", [&] { nc = fx.docs.save(fx.ctx, creditNote(ft, {itemLine(rice, 1)}), true); }, 8,
       MovementKind::return_, 1},
      {"the NC voided", [&] { fx.docs.voidDocument(fx.ctx, nc.id, "Devolução registada por engano", true); }, 7,
       MovementKind::void_, -1},
      {"the FT voided", [&] { fx.docs.voidDocument(fx.ctx, ft.id, "Erro nos dados do cliente", true); }, 10,
       MovementKind::void_, 3},
      {"FR of 2 and 2 of the same product", [&] {
         // Two lines of the same product become a single movement of −4, since the step expects
         // exactly one new movement.
         fr = fx.docs.save(fx.ctx, sale(DocumentType::FR, {itemLine(rice, 2), itemLine(rice, 2)}), true);
       }, 6, MovementKind::sale, -4},
      {"a proforma moves nothing", [&] { fx.docs.save(fx.ctx, sale(DocumentType::PP, {itemLine(rice, 5)}), true); }, 6,
       std::nullopt},
      {"a draft moves nothing", [&] { fx.docs.save(fx.ctx, sale(DocumentType::FT, {itemLine(rice, 5)}), false); }, 6,
       std::nullopt},
      {"TV of 1", [&] { fx.docs.save(fx.ctx, sale(DocumentType::TV, {itemLine(rice, 1)}), true); }, 5,
       MovementKind::sale, -1},
      {"entry of 0.125", [&] { fx.stock.adjust(fx.ctx, {rice.id, "in", 0.125, "Receção de mercadoria"}); }, 5.125,
       MovementKind::in, 0.125},
      {"exit of 2", [&] { fx.stock.adjust(fx.ctx, {rice.id, "out", 2, "Quebra"}); }, 3.125, MovementKind::out, -2},
      {"count of 10", [&] { fx.stock.adjust(fx.ctx, {rice.id, "count", 10, "Inventário físico"}); }, 10,
       MovementKind::count, 6.875},
      {"count equal to the stock", [&] { fx.stock.adjust(fx.ctx, {rice.id, "count", 10, "Inventário físico"}); }, 10,
       MovementKind::count, 0},
      {"count below the stock", [&] { fx.stock.adjust(fx.ctx, {rice.id, "count", 7.5, "Inventário físico"}); }, 7.5,
       MovementKind::count, -2.5},
  };
  // Running total of movements expected so far; it grows only for steps that name a kind.
  long long movements = 0;
  for (const auto& step : steps) {
    step.run();
    EXPECT_DOUBLE_EQ(fx.stockOf(rice), step.stock) << step.what;
    // movements returns the newest first, so front is the movement this step added.
    const auto newest = fx.stock.movements(fx.ctx);
    if (step.kind) ++movements;
    // Checking the total after every step also proves that the proforma, the draft and the other
    // no-movement steps wrote nothing.
    ASSERT_EQ(static_cast<long long>(newest.size()), movements) << step.what;
    if (!step.kind) continue;
    EXPECT_EQ(newest.front().kind, *step.kind) << step.what;
    EXPECT_DOUBLE_EQ(newest.front().qty, step.qty) << step.what;
    // The balance stored on the movement must equal the product's stock after the step.
    EXPECT_DOUBLE_EQ(newest.front().balance, step.stock) << step.what;
  }
  // A service item never gets a stock, even when it is sold on a document beside products.
  EXPECT_EQ(fx.world.items().get(fx.ctx, consulting.id).stock, std::nullopt);

  // Documents name themselves as the reference; adjustments carry their reason instead.
  const auto all = fx.stock.movements(fx.ctx);
  // back is the oldest movement, the first FT's sale, which carries the document's full number;
  // front is the last count, which has no reference.
  EXPECT_EQ(all.back().reference, ft.fullNumber);
  EXPECT_EQ(all.back().itemName, "Arroz agulha 25 kg");
  // The movement records the display name of the admin context that made it.
  EXPECT_EQ(all.back().userName, "Utilizador admin");
  EXPECT_EQ(all.front().reference, std::nullopt);
  EXPECT_EQ(all.front().reason, "Inventário físico");

  // The product's history, oldest first: each balance is the one before plus what moved.
  const auto history = fx.stock.history(fx.ctx, rice.id);
  ASSERT_EQ(history.size(), all.size());
  // Starts from the rice's opening stock of 10.
  double running = 10;
  for (const auto& m : history) {
    // Summed with the service's own roundQuantity, so fractional steps such as 0.125 land on the
    // same value as the stored balances.
    running = roundQuantity(running + m.qty);
    // On failure the message names the movement kind and its reference, if any.
    EXPECT_DOUBLE_EQ(m.balance, running) << kindCode(m.kind) << " " << m.reference.value_or("");
  }
}

TEST(StockMovements, ARefusedIssueLeavesStockHistoryAndNumberingAsTheyWere) {
  Fixture fx;
  const auto rice = fx.add(product("P0001", "Arroz agulha 25 kg", 6));
  const auto oil = fx.add(product("P0002", "Óleo 5 L", 1));
  // Sells the only unit of oil first, so oil is short as well when the refused FT is tried.
  fx.docs.save(fx.ctx, sale(DocumentType::FT, {itemLine(oil, 1)}), true);
  const long long before = fx.movementCount();

  // Rice is asked for on two lines, 3 + 4 = 7 against 6 in stock, so the per-product total is
  // checked; oil is also short, but the rice is named because it comes first.
  const auto refusal = issueRefusal([&] {
    fx.docs.save(fx.ctx, sale(DocumentType::FT, {itemLine(rice, 3), itemLine(oil, 1), itemLine(rice, 4)}), true);
  });
  // The first product short, in the order the lines name them, with both quantities.
  EXPECT_EQ(refusal, "insufficient_stock: Stock insuficiente de \"Arroz agulha 25 kg\": disponível 6, pedido 7.");
  // Neither product moved, and oil stays at the 0 left by the first sale.
  EXPECT_EQ(fx.stockOf(rice), 6);
  EXPECT_EQ(fx.stockOf(oil), 0);
  EXPECT_EQ(fx.movementCount(), before);
  // The next FT takes the number the refused one would have had.
  const auto next = fx.docs.save(fx.ctx, sale(DocumentType::FT, {itemLine(rice, 6)}), true);
  // The first FT took number 1 and the refused one used no number, so this one is 2.
  EXPECT_EQ(next.number, 2);
  EXPECT_EQ(fx.stockOf(rice), 0);
}

// Stock goes 5 → 0 (FT) → 3 (NC) → 1 (exit of 2); voiding the NC takes its 3 back from only 1, so
// the balance stops at 0 while the movement still records the full −3.
TEST(StockMovements, AVoidedCreditNoteNeverFailsAndFloorsAtZero) {
  Fixture fx;
  const auto rice = fx.add(product("P0001", "Arroz agulha 25 kg", 5));
  const auto ft = fx.docs.save(fx.ctx, sale(DocumentType::FT, {itemLine(rice, 5)}), true);
  const auto nc = fx.docs.save(fx.ctx, creditNote(ft, {itemLine(rice, 3)}), true);
  EXPECT_EQ(fx.stockOf(rice), 3);
  fx.stock.adjust(fx.ctx, {rice.id, "out", 2, "Quebra no armazém"});
  fx.docs.voidDocument(fx.ctx, nc.id, "Devolução registada por engano", true);
  EXPECT_EQ(fx.stockOf(rice), 0);
  const auto newest = fx.stock.movements(fx.ctx).front();
  EXPECT_EQ(newest.kind, MovementKind::void_);
  EXPECT_EQ(newest.qty, -3);
  EXPECT_EQ(newest.balance, 0);
}

TEST(StockMovements, ACorrectionGivesTheRejectedStockBackBeforeTakingItsOwn) {
  Fixture fx;
  const auto rice = fx.add(product("P0001", "Arroz agulha 25 kg", 10));
  const auto rejected = fx.docs.save(fx.ctx, sale(DocumentType::FT, {itemLine(rice, 8)}), true);
  // Marks the issued document as rejected directly in the store so the next save can correct it.
  fx.world.sql([&](store::Db& db) {
    db << "UPDATE documents SET agt_status = 'error' WHERE id = :id", soci::use(rejected.id);
  });
  // Only 2 are left, but the 8 of the rejected document come back first.
  auto in = sale(DocumentType::FT, {itemLine(rice, 9)});
  // corrects points the new FT at the rejected one so its stock is given back first.
  in.corrects = rejected.id;
  const auto corrected = fx.docs.save(fx.ctx, in, true);
  EXPECT_EQ(fx.stockOf(rice), 1);
  const auto moves = fx.stock.movements(fx.ctx);
  // Newest first: [0] the corrected sale, [1] the void of the rejected FT, [2] the rejected FT's
  // own sale.
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(moves[1].kind, MovementKind::void_);
  EXPECT_EQ(moves[1].reference, rejected.fullNumber);
  EXPECT_EQ(moves[1].balance, 10);
  EXPECT_EQ(moves[0].reference, corrected.fullNumber);
  EXPECT_EQ(moves[0].qty, -9);
}

// With inventory off, an FT of 5 against a stock of 2 is issued and voided with no refusal and no
// movement.
TEST(StockMovements, WithTheModuleOffDocumentsMoveNothing) {
  Fixture fx;
  const auto rice = fx.add(product("P0001", "Arroz agulha 25 kg", 2));
  fx.setInventory(false);
  const auto ft = fx.docs.save(fx.ctx, sale(DocumentType::FT, {itemLine(rice, 5)}), true);
  fx.docs.voidDocument(fx.ctx, ft.id, "Erro nos dados do cliente", true);
  EXPECT_EQ(fx.stockOf(rice), 2);
  EXPECT_EQ(fx.movementCount(), 0);
  fx.setInventory(true);
  // Once inventory is back on, the same FT of 5 against 2 is refused.
  EXPECT_NE(issueRefusal([&] { fx.docs.save(fx.ctx, sale(DocumentType::FT, {itemLine(rice, 5)}), true); }), "");
}

TEST(StockAdjustments, RefusalsChangeNothing) {
  Fixture fx;
  const auto rice = fx.add(product("P0001", "Arroz agulha 25 kg", 5));
  const auto consulting = fx.add(product("S0001", "Consultoria (hora)", 0, LineKind::service));
  // Each case is an adjustment and the exact "code: message" it must be refused with.
  struct Case {
    Adjustment adjustment;
    std::string refusal;
  };
  // A missing item, a service, a reason padded around two letters, a negative count, a zero entry,
  // a negative exit and an exit above the 5 in stock.
  const Case cases[] = {
      {{"i-nenhum", "in", 1, "Receção"}, "not_found: Produto não encontrado."},
      {{consulting.id, "in", 1, "Receção"}, "validation: Só os produtos físicos têm stock."},
      {{rice.id, "in", 1, "  ab "}, "validation: Indique o motivo do ajuste."},
      {{rice.id, "count", -1, "Inventário"}, "validation: A contagem não pode ser negativa."},
      {{rice.id, "in", 0, "Receção"}, "validation: A quantidade tem de ser positiva."},
      {{rice.id, "out", -2, "Quebra"}, "validation: A quantidade tem de ser positiva."},
      {{rice.id, "out", 5.5, "Quebra"}, "validation: Só há 5 em stock."},
  };
  for (const auto& c : cases) {
    // The mode is streamed so a failing case can be told apart.
    EXPECT_EQ(issueRefusal([&] { fx.stock.adjust(fx.ctx, c.adjustment); }), c.refusal) << c.adjustment.mode;
  }
  // A seller may sell but not adjust.
  EXPECT_EQ(issueRefusal([&] { fx.stock.adjust(fx.world.as("sales"), {rice.id, "in", 1, "Receção"}); }).substr(0, 10),
            "forbidden:");
  // None of the refused adjustments changed the stock or wrote a movement.
  EXPECT_EQ(fx.stockOf(rice), 5);
  EXPECT_EQ(fx.movementCount(), 0);
}

TEST(StockConcurrency, TwoTillsSellingTheLastUnitMakeOneSale) {
  Fixture fx;
  const auto rice = fx.add(product("P0001", "Arroz agulha 25 kg", 1));
  // Two different role contexts act as two tills.
  core::Context* tills[] = {&fx.world.as("admin"), &fx.world.as("billing")};
  for (int round = 0; round < 20; ++round) {
    // Every round first counts the stock back to exactly 1, adding a count movement.
    fx.stock.adjust(fx.ctx, {rice.id, "count", 1, "Reposição da última unidade"});
    std::atomic<int> sold{0}, refused{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (auto* till : tills) {
      // Each thread spins on go so both saves start as close together as possible.
      threads.emplace_back([&, till] {
        while (!go) std::this_thread::yield();
        try {
          fx.docs.save(*till, sale(DocumentType::FR, {itemLine(rice, 1)}), true);
          ++sold;
        } catch (const core::AppError& e) {
          // Only the insufficient_stock refusal is counted; any other error leaves both counters
          // short, so the asserts below fail.
          if (e.code() == "insufficient_stock") ++refused;
        }
      });
    }
    go = true;
    for (auto& t : threads) t.join();
    ASSERT_EQ(sold.load(), 1) << "ronda " << round;
    ASSERT_EQ(refused.load(), 1) << "ronda " << round;
    // The losing till must not have taken stock either: 1 − 1 = 0, never below.
    ASSERT_EQ(fx.stockOf(rice), 0) << "ronda " << round;
  }
  long long sales = 0;
  fx.world.store().read([&](store::Db& db) {
    db << "SELECT count(*) FROM stock_movements WHERE kind = 'sale'", soci::into(sales);
  });
  // Exactly one sale movement per round over 20 rounds; the rounds' count movements are not of
  // kind sale.
  EXPECT_EQ(sales, 20);
}

TEST(StockStates, StateFollowsStockThenMinimum) {
  struct Case {
    std::optional<double> stock, minimum;
    StockState state;
  };
  // A stock that is missing or at most 0 is out whatever the minimum; a stock equal to its minimum
  // is already low; 0.5 against a minimum of 0, or 6 with no minimum, is all.
  const Case cases[] = {
      {5, 5, StockState::low},          {0, 0, StockState::out},         {0, 10, StockState::out},
      {0.5, 0, StockState::all},        {std::nullopt, 3, StockState::out}, {-1, std::nullopt, StockState::out},
      {6, std::nullopt, StockState::all},
  };
  for (const auto& c : cases) {
    // Unset values print as −99 in the failure message.
    EXPECT_EQ(stockState(c.stock, c.minimum), c.state) << c.stock.value_or(-99) << " / " << c.minimum.value_or(-99);
  }
  EXPECT_EQ(stateLabel(StockState::low), "Abaixo do mínimo");
}

TEST(AnnualInventory, QuantityAtTheDateAndTheLastCostBeforeIt) {
  // Builds a movement that carries only what annualInventory reads here: item, timestamp and
  // balance.
  auto move = [](const std::string& item, const std::string& date, double balance) {
    StockMovement m;
    m.itemId = item;
    m.date = date;
    m.balance = balance;
    return m;
  };
  // Current stocks 8, 3, 4 and none for the product with no stock.
  const std::vector<InventoryProduct> products{{"a", "P0001", "Arroz", "Saco", 8},
                                               {"b", "P0002", "Feijão", "Kg", 3},
                                               {"c", "P0003", "Óleo; 5 L", "Un", 4},
                                               {"d", "P0004", "Sal", "Un", std::nullopt}};
  // Newest first, as the history comes.
  const std::vector<StockMovement> moves{move("a", "2027-01-03T09:00:00.000Z", 8), move("b", "2027-01-02T09:00:00.000Z", 3),
                                         move("a", "2026-12-31T23:30:00.000Z", 5), move("a", "2026-06-01T10:00:00.000Z", 2)};
  // Purchase costs per item with their dates; only item a has any.
  const std::vector<PurchaseCost> costs{{"a", "2027-01-02", 150}, {"a", "2026-11-01", 120.5}, {"a", "2026-03-01", 100}};
  // For a, the newest movement up to the date is the 23:30 one on 2026-12-31 with balance 5, and
  // the latest cost up to the date is the 2026-11-01 price, since the 2027 purchase comes after.
  const auto rows = annualInventory(products, moves, costs, "2026-12-31");
  // b's only movement is after the date and d has no stock, so neither gets a row.
  ASSERT_EQ(rows.size(), 2u);  // b had nothing by then, d has nothing at all
  EXPECT_EQ(rows[0].code, "P0001");
  EXPECT_EQ(rows[0].quantity, 5);
  EXPECT_EQ(rows[0].unitCost, 120.5);
  // 5 × 120.5 = 602.5.
  EXPECT_EQ(rows[0].value, 602.5);
  EXPECT_EQ(rows[1].quantity, 4);  // no movement: the current stock
  // No purchase for c, so both its cost and value are left empty in the file.
  EXPECT_EQ(rows[1].unitCost, std::nullopt);

  // Semicolon-separated file named after the date.
  const auto file = inventoryCsv("2026-12-31", rows);
  EXPECT_EQ(file.fileName, "inventario-2026-12-31.csv");
  EXPECT_NE(file.body.find("Data do inventário;Código;Designação;Unidade;Quantidade;Custo unitário (última compra);Valor"),
            std::string::npos);
  // A name holding the separator is quoted, and the missing cost and value leave two empty fields.
  EXPECT_NE(file.body.find("2026-12-31;P0003;\"Óleo; 5 L\";Un;4;;"), std::string::npos) << file.body;

  // A 31 December is kept; any other date falls back to the last 31 December before it, so
  // "2027-01-01" gives "2026-12-31" and "2026-12-30" gives "2025-12-31".
  EXPECT_EQ(defaultInventoryDate("2026-12-31"), "2026-12-31");
  EXPECT_EQ(defaultInventoryDate("2027-01-01"), "2026-12-31");
  EXPECT_EQ(defaultInventoryDate("2026-12-30"), "2025-12-31");
}
