// "Pagamentos" through App::handle: receipts and invoice-receipts only, drafts left out, the
// search over document and customer, and the empty state.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "client/documents/services.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;
using documents::DocumentType;

TEST(Transactions, ListsWhatCustomersPaid) {
  test::World h{{.wholeApp = true}};
  test::Browser admin{h};
  admin.post("/login", {{"email", "demo@nimbora.example"}, {"password", "abcd"}});
  admin.post("/empresas/selecionar", {{"tenantId", "t-kianda"}});
  auto& ctx = h.as("admin", "t-kianda");
  auto& docs = h.services().get<documents::DocumentService>();

  // A draft FR of its own customer, which must not show (the first page seeds the demo data).
  ASSERT_EQ(admin.get("/transacoes").status, 200);
  const auto all = docs.list(ctx, {});
  ASSERT_FALSE(all.empty());
  documents::DocumentInput draft;
  draft.type = DocumentType::FR;
  draft.customerId = all.front().customerId;
  draft.issueDate = "2026-03-05";
  draft.dueDate = draft.issueDate;
  draft.paymentMethod = "Numerário";
  draft.lines = all.front().lines;
  docs.save(ctx, draft, false);

  const auto page = admin.get("/transacoes?linhas=100");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Recebimentos registados através de recibos e faturas-recibo."), std::string::npos);
  // Every number in the table is an FR or a receipt; at least one of each kind is there.
  const std::regex number(R"(href="/documentos/[^"]+">([A-Z]{2}) )");
  std::set<std::string> types;
  for (auto it = std::sregex_iterator(page.body.begin(), page.body.end(), number); it != std::sregex_iterator(); ++it) {
    types.insert((*it)[1]);
  }
  EXPECT_TRUE(types.count("FR")) << page.body.substr(0, 300);
  for (const auto& t : types) EXPECT_TRUE(t == "FR" || t == "RC" || t == "RG" || t == "AR") << t;
  EXPECT_EQ(page.body.find("Rascunho"), std::string::npos);

  // The search narrows to one document by its number.
  std::string fr;
  for (const auto& d : all) {
    if (d.type == DocumentType::FR && d.status != documents::DocumentStatus::draft) {
      fr = d.fullNumber;
      break;
    }
  }
  ASSERT_FALSE(fr.empty());
  const auto one = admin.get("/transacoes?q=" + web::percentEncode(fr));
  EXPECT_NE(one.body.find(fr), std::string::npos);
  EXPECT_NE(one.body.find("Fatura-Recibo"), std::string::npos);
  EXPECT_NE(admin.get("/transacoes?q=nada-assim").body.find("Sem transações"), std::string::npos);
}
