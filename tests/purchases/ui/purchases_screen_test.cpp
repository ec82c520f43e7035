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
  auto& purchases = h.services().get<purchases::PurchaseService>();
  const auto demo = purchases.list(ctx, {}).size();  // the demo company's own
  const auto refused = admin.post("/compras/registar", form);
  EXPECT_TRUE(has(refused, "A quantidade tem de ser maior que zero.")) << refused.body.substr(0, 300);
  EXPECT_TRUE(has(refused, "value=\"FT SC/1\""));
  EXPECT_EQ(purchases.list(ctx, {}).size(), demo);

  form.erase("l0_quantity");
  form.emplace("l0_quantity", "10");
  EXPECT_EQ(test::redirectOf(admin.post("/compras/registar", form)), "/compras?aviso=registada");
  const auto stored = purchases.list(ctx, {});
  ASSERT_EQ(stored.size(), demo + 1);
  ASSERT_EQ(stored[0].reference, "FT SC/1");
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

// Typing redraws only the regions that depend on the values (out of band): each line's total,
// the totals, the due date's remark and the footer with "Falta:" and the button's state.
TEST(PurchasesScreen, LiveTotalsAndWhatIsMissing) {
  test::World h{{.wholeApp = true}};
  test::Browser admin{h};
  admin.post("/login", {{"email", "demo@nimbora.example"}, {"password", "abcd"}});
  admin.post("/empresas/selecionar", {{"tenantId", "t-kianda"}});
  std::multimap<std::string, std::string> form{{"supplierId", ""},          {"reference", ""},
                                               {"issueDate", "2026-03-05"}, {"dueDate", "2026-03-01"},
                                               {"lineCount", "2"},          {"l0_description", "Arroz"},
                                               {"l0_quantity", "3"},        {"l0_unitPrice", "1000.5"},
                                               {"l0_taxRate", "14"},        {"l1_description", ""},
                                               {"l1_quantity", "x"},        {"l1_unitPrice", "200"},
                                               {"l1_taxRate", "7"},         {"acao", "resumo"}};
  const auto partial = admin.post("/compras/registar", form);
  EXPECT_FALSE(has(partial, "<form")) << partial.body.substr(0, 300);
  // 3 × 1000,50 = 3001,50 at 14 %; the second line counts 0 while its quantity is not a number.
  EXPECT_TRUE(has(partial, R"(<span id="pc-l0-total" hx-swap-oob="true">3 001,50)")) << partial.body;
  EXPECT_TRUE(has(partial, R"(<span id="pc-l1-total" hx-swap-oob="true">0,00)"));
  EXPECT_TRUE(has(partial, "<dt>IVA suportado</dt><dd>420,21"));
  EXPECT_TRUE(has(partial, "<dt>Total</dt><dd>3 421,71"));
  EXPECT_TRUE(has(partial, "Anterior à data."));
  EXPECT_TRUE(has(partial, "Falta: escolha o fornecedor; indique o número do documento do fornecedor; o vencimento "
                           "não pode ser anterior à data; escreva a descrição de cada linha; a quantidade tem de ser "
                           "maior que zero."));
  EXPECT_TRUE(has(partial, R"(value="registar" disabled)"));

  auto& ctx = h.as("admin", "t-kianda");
  std::string supplierId;
  for (const auto& s : h.services().get<suppliers::SupplierService>().list(ctx))
    if (s.active && supplierId.empty()) supplierId = s.id;
  const std::pair<const char*, const char*> filled[] = {{"supplierId", supplierId.c_str()}, {"reference", "FT 9"},
                                                       {"dueDate", "2026-03-05"},         {"l1_description", "Frete"},
                                                       {"l1_quantity", "1"}};
  for (const auto& [key, value] : filled) {
    form.erase(key);
    form.emplace(key, value);
  }
  const auto ready = admin.post("/compras/registar", form);
  EXPECT_TRUE(has(ready, R"(<p id="pc-falta" class="small muted" aria-live="polite"></p>)"))
      << ready.body;
  EXPECT_FALSE(has(ready, "Anterior à data."));
  EXPECT_FALSE(has(ready, R"(value="registar" disabled)"));
  EXPECT_TRUE(has(ready, "<dt>Total</dt><dd>3 635,71"));

  // Removing the first line keeps the second, now the only one and not removable.
  form.erase("acao");
  form.emplace("acao", "remover-0");
  const auto removed = admin.post("/compras/registar", form);
  EXPECT_FALSE(has(removed, R"(value="Arroz")")) << removed.body.substr(0, 300);
  EXPECT_TRUE(has(removed, R"(name="l0_description" value="Frete")"));
  EXPECT_TRUE(has(removed, R"(name="lineCount" value="1")"));
  EXPECT_TRUE(has(removed, R"(title="Remover linha" disabled)"));
}

// The manual files and AGT's received invoices without a connection to AGT: the section lists
// none and says why it cannot read them; a period without foreign services is refused with
// the reason, and dates that are not dates are refused.
TEST(PurchasesScreen, ReceivedInvoicesAndForeignServicesWithoutAgt) {
  test::World h{{.wholeApp = true}};
  test::Browser admin{h};
  admin.post("/login", {{"email", "demo@nimbora.example"}, {"password", "abcd"}});
  admin.post("/empresas/selecionar", {{"tenantId", "t-kianda"}});
  const auto page = admin.get("/compras");
  EXPECT_TRUE(has(page, "Faturas recebidas na AGT"));
  EXPECT_TRUE(has(page, "Ainda não há faturas recebidas lidas da AGT."));
  // The world's today is 2026-03-05: the reading starts on the first day of February.
  EXPECT_TRUE(has(page, R"(name="de" id="compras-agt-de" value="2026-02-01")"));
  const auto read = admin.post("/compras/agt/ler", {{"de", "2026-01-01"}, {"ate", "2026-01-31"}});
  EXPECT_EQ(read.status, 200);
  EXPECT_TRUE(has(read, "Disponível com a ligação à AGT (credenciais da plataforma e chave da empresa). Até lá, use o "
                        "Portal do Contribuinte."))
      << read.body.substr(0, 400);
  EXPECT_TRUE(has(read, R"(name="de" id="compras-agt-de" value="2026-01-01")"));

  const auto dialog = admin.get("/compras?servicos=1");
  EXPECT_TRUE(has(dialog, "Serviços adquiridos no estrangeiro"));
  EXPECT_TRUE(has(dialog, R"(name="ate" value="2026-02-28")"));
  const auto none = admin.get("/compras/servicos-estrangeiro?de=2000-01-01&ate=2000-01-31");
  EXPECT_EQ(none.status, 422);
  EXPECT_TRUE(has(none, "Não há compras de serviços a fornecedores estrangeiros neste período. Indique o país do "
                        "fornecedor na ficha dele."));
  EXPECT_EQ(admin.get("/compras/servicos-estrangeiro?de=2000-01-01&ate=ontem").status, 422);
}
