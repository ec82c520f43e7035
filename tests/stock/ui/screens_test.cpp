// The inventory and suppliers screens through App::handle: the module switched off, an
// adjustment refused in its dialog and one recorded, and the suppliers list with its inactive
// supplier and the required NIF; the annual inventory's cost from the purchases; the document
// editor's "Dar entrada" for a product short of stock.
#include <gtest/gtest.h>

#include <chrono>

#include "client/core/jsnumber.hpp"
#include "client/customers/customers.hpp"
#include "client/documents/services.hpp"
#include "client/products/items.hpp"
#include "client/purchases/purchases.hpp"
#include "client/stock/stock.hpp"
#include "client/suppliers/suppliers.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;

namespace {

// The whole app with a logged-in browser; SetUp signs in to the demo account and selects t-kianda,
// so every request in these tests acts in that company.
struct Screens : ::testing::Test {
  test::World h{{.wholeApp = true}};
  test::Browser admin{h};

  void SetUp() override {
    admin.post("/login", {{"email", "demo@nimbora.example"}, {"password", "abcd"}});
    admin.post("/empresas/selecionar", {{"tenantId", "t-kianda"}});
  }
  // A plain substring search in the response body.
  bool has(const web::Response& r, const std::string& text) { return r.body.find(text) != std::string::npos; }
};

}  // namespace

TEST_F(Screens, InventoryOffShowsOnlyItsNotice) {
  EXPECT_TRUE(has(admin.get("/inventario"), "Resumo do stock"));
  // Switches inventory off directly in the store; the same page then renders only the notice.
  h.sql([](store::Db& db) { db << "UPDATE tenants SET modules = '{\"inventory\":false}' WHERE id = 't-kianda'"; });
  const auto off = admin.get("/inventario");
  EXPECT_TRUE(has(off, "Módulo de Inventário desativado"));
  EXPECT_TRUE(has(off, "Ative-o em Configurações, Módulos."));
  EXPECT_FALSE(has(off, "Resumo do stock"));
}

TEST_F(Screens, AnAdjustmentRefusedKeepsTheDialogAndOneRecordedGoesBackToTheList) {
  // Uses the first product-kind item in the demo data; the assert fails the test if there is none.
  auto& ctx = h.as("admin", "t-kianda");
  products::Item item;
  for (const auto& it : h.services().get<products::ItemService>().list(ctx)) {
    if (it.kind == products::ItemKind::product) {
      item = it;
      break;
    }
  }
  ASSERT_FALSE(item.id.empty());
  // An unset stock counts as 0 here.
  const double stock = item.stock.value_or(0);
  auto& stockService = h.services().get<stock::StockService>();
  // Counted first, so the demo data's own movements do not affect the check below.
  const auto before = stockService.movements(ctx).size();  // the demo sales' history
  // An exit of one more than the stock must be refused.
  const auto refused = admin.post("/inventario/ajustar", {{"item", item.id}, {"mode", "out"},
                                                          {"qty", std::to_string(stock + 1)}, {"reason", "Quebra"}});
  // The refusal prints the stock in the same form jsNumberText gives it.
  EXPECT_TRUE(has(refused, "Só há " + core::jsNumberText(stock) + " em stock.")) << refused.body.substr(0, 400);
  // The refused post re-renders the adjustment dialog rather than redirecting, and raises a toast
  // through the HX-Trigger header.
  EXPECT_TRUE(has(refused, "data-adjust-form"));
  EXPECT_NE(refused.headerValue("HX-Trigger").find("toast"), std::string::npos);

  // A count written with a decimal comma, "3,5", is read as 3.5.
  const auto done = admin.post("/inventario/ajustar", {{"item", item.id}, {"mode", "count"}, {"qty", "3,5"},
                                                       {"reason", "Inventário físico"}});
  // A recorded adjustment redirects back to the list with the adjusted notice.
  EXPECT_EQ(test::redirectOf(done), "/inventario?aviso=ajustado");
  EXPECT_EQ(h.services().get<products::ItemService>().get(ctx, item.id).stock, 3.5);
  const auto moves = stockService.movements(ctx);
  ASSERT_EQ(moves.size(), before + 1);
  EXPECT_EQ(moves.front().kind, stock::MovementKind::count);
  // The movement carries the display name of the logged-in admin.
  EXPECT_EQ(moves.front().userName, "Joana Kiala");
  // The movements tab shows a count under its label.
  EXPECT_TRUE(has(admin.get("/inventario?separador=movimentos"), "Contagem"));
}

TEST_F(Screens, SuppliersHideTheInactiveAndRequireANif) {
  const auto list = admin.get("/fornecedores");
  // The list counts only active suppliers and hides the inactive one unless inativos=1 is asked
  // for.
  EXPECT_TRUE(has(list, "3 ativos"));
  EXPECT_FALSE(has(list, "Papelaria Central do Huambo"));
  EXPECT_TRUE(has(admin.get("/fornecedores?inativos=1"), "Papelaria Central do Huambo"));
  // Every other field is filled, so the missing NIF is the only reason for the refusal.
  const auto refused = admin.post("/fornecedores/guardar", {{"name", "Sem NIF"}, {"country", "AO"}, {"city", "Luanda"},
                                                            {"paymentTermsDays", "30"}, {"active", "1"}});
  EXPECT_TRUE(has(refused, "O NIF do fornecedor é obrigatório."));
  // The service still lists four suppliers, the three active and the inactive one, so the refused
  // save added none.
  EXPECT_EQ(h.services().get<suppliers::SupplierService>().list(h.as("admin", "t-kianda")).size(), 4u);
}

TEST_F(Screens, TheAnnualInventoryCostsEachProductAtItsLastPurchaseByTheDate) {
  auto& ctx = h.as("admin", "t-kianda");
  auto& items = h.services().get<products::ItemService>();
  products::Item sugar;
  sugar.code = "AN-ACUCAR";
  sugar.name = "Açúcar 1 kg";
  sugar.price = 800;
  sugar.taxRateId = "iva14";
  // Starts at 0 so the inventory quantity comes from the purchases alone; no unit is set, yet the
  // file below shows "Un".
  sugar.stock = 0;
  sugar = items.create(ctx, sugar);
  std::string supplierId;
  for (const auto& s : h.services().get<suppliers::SupplierService>().list(ctx))
    if (s.active && supplierId.empty()) supplierId = s.id;
  auto& purchases = h.services().get<purchases::PurchaseService>();
  // Each purchase is of 5 units at the given price, dated on both its dates.
  const auto buy = [&](const std::string& ref, const std::string& date, double price) {
    purchases::PurchaseLine l;
    l.itemId = sugar.id;
    l.description = sugar.name;
    l.quantity = 5;
    l.unitPrice = price;
    l.taxRate = 14;
    // Each purchase gets a later clock time, so the stock history orders the movements as they
    // were made.
    h.clock().advance(std::chrono::minutes(1));  // movements in the order they happened
    return purchases.create(ctx, {supplierId, ref, date, date, {l}, std::nullopt});
  };
  buy("AN-1", "2026-01-10", 500);
  buy("AN-2", "2026-02-10", 550);
  // The highest price, voided below, so it must not become the inventory's cost.
  const auto voided = buy("AN-3", "2026-02-20", 990);
  h.clock().advance(std::chrono::minutes(1));
  purchases.void_(ctx, voided.id, "Preço errado na fatura");
  // Its purchase date is after 2026-03-05, so its 600 is not the cost on that date.
  buy("AN-4", "2026-03-10", 600);  // after the inventory date

  // The stock on the date (15: the voided purchase took its 5 back), the last purchase not void up to the date (550) and their value.
  const auto file = admin.get("/inventario/anual?data=2026-03-05");
  // 550 is AN-2's price, the last purchase up to the date that is not void; the value is 15 × 550
  // = 8250.
  EXPECT_TRUE(has(file, "2026-03-05;AN-ACUCAR;Açúcar 1 kg;Un;15;550;8250")) << file.body.substr(0, 600);
}

// A draft asking for more than the stock: the editor offers "Dar entrada" with the shortfall;
// its dialog refuses what is not a quantity, books an entry with the editor's reason, tells the
// editor to read the stock again, and the warning is gone.
TEST_F(Screens, TheEditorBooksTheMissingStock) {
  // The product has 2 in stock and the draft below asks for 5.5, a shortfall of 3.5.
  auto& ctx = h.as("admin", "t-kianda");
  products::Item rice;
  rice.code = "ED-ARROZ";
  rice.name = "Arroz agulha 5 kg";
  rice.price = 4500;
  rice.taxRateId = "iva14";
  rice.stock = 2;
  rice = h.services().get<products::ItemService>().create(ctx, rice);
  documents::DocumentInput in;
  in.type = documents::DocumentType::FT;
  in.customerId = h.services().get<customers::CustomerService>().list(ctx).front().id;
  in.issueDate = in.dueDate = "2026-03-05";
  documents::DocumentLine l;
  l.itemId = rice.id;
  l.kind = documents::LineKind::product;
  l.description = rice.name;
  l.quantity = 5.5;
  l.unitPrice = 4500;
  l.taxRate = 14;
  in.lines = {l};
  // Saved as a draft (false), so no stock is checked or moved yet.
  const auto draft = h.services().get<documents::DocumentService>().save(ctx, in, false);

  const auto editor = admin.get("/documentos/" + draft.id + "/editar");
  ASSERT_TRUE(has(editor, "Falta stock para emitir:")) << editor.body.substr(0, 300);
  // The editor's link escapes the ampersand as &amp; inside the HTML attribute.
  const std::string address = "/inventario/entrada?item=" + rice.id + "&amp;qtd=3.5";
  EXPECT_TRUE(has(editor, "hx-get=\"" + address + "\"")) << editor.body;

  const auto dialog = admin.get("/inventario/entrada?item=" + rice.id + "&qtd=3.5");
  EXPECT_TRUE(has(dialog, "Dar entrada: Arroz agulha 5 kg"));
  // The dialog comes prefilled with the shortfall.
  EXPECT_TRUE(has(dialog, R"(id="stock-entrada-qtd" value="3.5")")) << dialog.body;
  // A quantity that is not a number is refused with the positive-quantity message and leaves the
  // stock at 2.
  const auto refused = admin.post("/inventario/entrada", {{"item", rice.id}, {"qty", "muitas"}});
  EXPECT_TRUE(has(refused, "A quantidade tem de ser positiva.")) << refused.body.substr(0, 300);
  EXPECT_EQ(h.services().get<products::ItemService>().get(ctx, rice.id).stock, 2);

  // The decimal comma is accepted again: 2 + 3.5 = 5.5, exactly what the draft needs.
  const auto booked = admin.post("/inventario/entrada", {{"item", rice.id}, {"qty", "3,5"}});
  // A booked entry answers with an empty body; the HX-Trigger header carries the event that tells
  // the editor to read the stock again, plus the toast text.
  EXPECT_EQ(booked.body, "");
  const std::string trigger = booked.headerValue("HX-Trigger");
  EXPECT_NE(trigger.find("stock-entered"), std::string::npos) << trigger;
  EXPECT_NE(trigger.find("Entrada de 3,5 em Arroz agulha 5 kg."), std::string::npos) << trigger;
  EXPECT_EQ(h.services().get<products::ItemService>().get(ctx, rice.id).stock, 5.5);
  const auto newest = h.services().get<stock::StockService>().movements(ctx).front();
  EXPECT_EQ(newest.kind, stock::MovementKind::in);
  // Entries from the editor carry this fixed reason rather than one typed by the user.
  EXPECT_EQ(newest.reason, "Entrada de stock (na emissão de documento)");
  // With the stock now equal to the line, the editor no longer warns.
  EXPECT_FALSE(has(admin.get("/documentos/" + draft.id + "/editar"), "Falta stock para emitir:"));
}
