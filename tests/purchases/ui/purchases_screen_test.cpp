// "Compras" through App::handle: the form refused and registered, a product filling its line,
// the supplier's last lines copied, then a purchase's panel with its payment and its voiding
// refused, in the panel, while the stock has gone.
#include <gtest/gtest.h>

#include "client/products/items.hpp"
#include "client/purchases/purchases.hpp"
#include "client/stock/stock.hpp"
#include "client/suppliers/suppliers.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;

namespace {

bool has(const web::Response& r, const std::string& text) { return r.body.find(text) != std::string::npos; }

}  // namespace

TEST(PurchasesScreen, RegisterPayAndVoidFromThePanel) {
  test::World h{{.wholeApp = true}};
  test::Browser admin{h};
  admin.post("/login", {{"email", "demo@nimbora.example"}, {"password", "abcd"}});
  admin.post("/empresas/selecionar", {{"tenantId", "t-kianda"}});
  auto& ctx = h.as("admin", "t-kianda");
  ASSERT_EQ(admin.get("/compras").status, 200);  // seeds the demo company
  products::Item sugar;
  sugar.code = "SC-ACUCAR";
  sugar.name = "Açúcar 1 kg";
  sugar.price = 800;
  sugar.taxRateId = "iva14";
  sugar.stock = 0;
  sugar = h.services().get<products::ItemService>().create(ctx, sugar);
  std::string supplierId;
  for (const auto& s : h.services().get<suppliers::SupplierService>().list(ctx))
    if (s.active && supplierId.empty()) supplierId = s.id;

  std::multimap<std::string, std::string> form{{"supplierId", supplierId},  {"reference", "FT SC/1"},
                                               {"issueDate", "2026-03-05"}, {"dueDate", "2026-04-04"},
                                               {"lineCount", "1"},          {"l0_itemId", sugar.id},
                                               {"l0_description", "Açúcar"}, {"l0_quantity", "abc"},
                                               {"l0_unitPrice", "600"},     {"l0_taxRate", "14"},
                                               {"acao", "registar"}};
  const auto refused = admin.post("/compras/registar", form);
  EXPECT_TRUE(has(refused, "A quantidade tem de ser maior que zero.")) << refused.body.substr(0, 300);
  EXPECT_TRUE(has(refused, "value=\"FT SC/1\""));
  auto& purchases = h.services().get<purchases::PurchaseService>();
  EXPECT_TRUE(purchases.list(ctx, {}).empty());

  form.erase("l0_quantity");
  form.emplace("l0_quantity", "10");
  EXPECT_EQ(test::redirectOf(admin.post("/compras/registar", form)), "/compras?aviso=registada");
  const auto stored = purchases.list(ctx, {});
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(h.services().get<products::ItemService>().get(ctx, sugar.id).stock, 10);

  // Choosing the product on a new line fills its name, the last price paid and its VAT rate.
  const auto filled = admin.post("/compras/registar", {{"lineCount", "1"},
                                                        {"l0_itemId", sugar.id},
                                                        {"l0_description", ""},
                                                        {"l0_quantity", "1"},
                                                        {"l0_unitPrice", "0"},
                                                        {"l0_taxRate", "0"},
                                                        {"acao", "produto"},
                                                        {"linha", "0"}});
  EXPECT_TRUE(has(filled, R"(name="l0_description" value="Açúcar 1 kg")")) << filled.body.substr(0, 600);
  EXPECT_TRUE(has(filled, R"(name="l0_unitPrice" value="600")"));
  EXPECT_TRUE(has(filled, R"(<option value="14" selected>14%</option>)"));

  // The supplier's last purchase is offered while no line has a description, and copied.
  const auto offered = admin.post("/compras/registar", {{"supplierId", supplierId}, {"issueDate", "2026-03-05"},
                                                         {"lineCount", "1"}, {"l0_description", ""},
                                                         {"acao", "fornecedor"}});
  EXPECT_TRUE(has(offered, "Última compra a este fornecedor: FT SC/1 (1 linha).")) << offered.body.substr(0, 600);
  const auto copied = admin.post("/compras/registar", {{"supplierId", supplierId}, {"lineCount", "1"},
                                                        {"l0_description", ""}, {"acao", "copiar"}});
  EXPECT_TRUE(has(copied, R"(name="l0_description" value="Açúcar")"));
  EXPECT_TRUE(has(copied, R"(name="l0_quantity" value="10")"));
  EXPECT_FALSE(has(copied, "Última compra a este fornecedor"));

  const auto panel = admin.get("/compras?abrir=" + stored[0].id);
  EXPECT_TRUE(has(panel, "compra-detalhe"));
  EXPECT_TRUE(has(panel, "Confirmar pagamento"));

  // Three gone: the voiding is refused in the panel and nothing changes.
  h.services().get<stock::StockService>().adjust(ctx, {sugar.id, "out", 3, "Quebra no armazém"});
  const auto voidRefused = admin.post("/compras/anular", {{"id", stored[0].id}, {"reason", "Fatura em duplicado"}});
  EXPECT_TRUE(has(voidRefused, "Stock insuficiente de \"Açúcar 1 kg\": disponível 7, pedido 10."))
      << voidRefused.body.substr(0, 600);
  EXPECT_EQ(purchases.get(ctx, stored[0].id).status, purchases::PurchaseStatus::pending);

  EXPECT_EQ(test::redirectOf(admin.post("/compras/pagar", {{"id", stored[0].id}, {"method", "Multicaixa"}})),
            "/compras?aviso=paga");
  const auto paid = purchases.get(ctx, stored[0].id);
  EXPECT_EQ(paid.status, purchases::PurchaseStatus::paid);
  EXPECT_EQ(paid.paymentMethod, "Multicaixa");
  EXPECT_FALSE(has(admin.get("/compras?abrir=" + stored[0].id), "Confirmar pagamento"));
}
