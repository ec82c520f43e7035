// The import through the real customer and product services on a real store: skipping what
// exists, automatic codes, batches stored whole or not at all, stopping on a refused batch or a
// cancellation, and a 10 000-row import.
#include <gtest/gtest.h>

#include "client/core/app_error.hpp"
#include "client/import/importer.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;
using namespace nimbora::import;

namespace {

// line is the sheet line that skipped and stopped messages quote. nif may be absent, and such rows
// are never checked for duplicates.
CustomerRow customerRow(long line, std::string name, std::optional<std::string> nif) {
  CustomerRow r;
  r.line = line;
  r.name = std::move(name);
  r.nif = std::move(nif);
  r.city = "Luanda";
  return r;
}

// Every product row gets price 100 and stock 5, with unit Serv for services and Un otherwise.
ProductRow productRow(long line, std::string code, std::string name, products::ItemKind kind = products::ItemKind::product) {
  ProductRow r;
  r.line = line;
  r.code = std::move(code);
  r.name = std::move(name);
  r.kind = kind;
  r.unit = kind == products::ItemKind::service ? "Serv" : "Un";
  r.price = 100;
  r.stock = 5;
  return r;
}

// Gives each generated row a distinct ten-digit NIF, so i = 399 gives 5400000399.
std::string nifOf(int i) { return std::to_string(5400000000LL + i); }

// Passes every call to the real service; `onCreateMany` runs before each batch (the n-th, from 1)
// and may refuse it.
class Observed : public customers::CustomerService {
 public:
  Observed(customers::CustomerService& real, std::function<void(int)> onCreateMany)
      : real_(real), onCreateMany_(std::move(onCreateMany)) {}
  customers::CustomerPage page(core::Context& c, const std::string& s, const customers::CustomerPageRequest& r) override {
    return real_.page(c, s, r);
  }
  customers::CustomerStats stats(core::Context& c) override { return real_.stats(c); }
  std::vector<customers::Customer> list(core::Context& c, const std::string& s) override { return real_.list(c, s); }
  customers::Customer ensureConsumer(core::Context& c) override { return real_.ensureConsumer(c); }
  customers::Customer get(core::Context& c, const std::string& id) override { return real_.get(c, id); }
  customers::Customer create(core::Context& c, const customers::Customer& x) override { return real_.create(c, x); }
  customers::Customer update(core::Context& c, const std::string& id, const customers::CustomerPatch& p) override {
    return real_.update(c, id, p);
  }
  // calls_ is raised before forwarding, so the hook sees 1 for the first batch. It can change the
  // store or set a cancel flag before that batch is written.
  std::vector<customers::Customer> createMany(core::Context& c, const std::vector<customers::Customer>& b) override {
    onCreateMany_(++calls_);
    return real_.createMany(c, b);
  }
  customers::Statement statement(core::Context& c, const std::string& id) override { return real_.statement(c, id); }

 private:
  customers::CustomerService& real_;
  std::function<void(int)> onCreateMany_;
  int calls_ = 0;
};

struct ImporterTest : ::testing::Test {
  test::World world;
  // The context from world.as() with no argument, used for every call unless a test asks for
  // another, such as the readonly one.
  core::Context& ctx = world.as();

  std::size_t customerCount() { return world.customers().list(ctx).size(); }
};

}  // namespace

TEST_F(ImporterTest, CustomersSkipExistingNifsAndKeepTheFirstOfTheImport) {
  customers::Customer existing;
  existing.name = "Kianda Lda";
  existing.nif = "5417001234";
  existing.city = "Luanda";
  world.customers().create(ctx, existing);
  const auto before = customerCount();

  const auto result = importCustomers(ctx, world.customers(),
                                      {customerRow(2, "Kianda de novo", "5417001234"), customerRow(3, "Bento", "5417009999"),
                                       customerRow(4, "Consumidor", std::nullopt), customerRow(5, "Outra Kianda", "5417009999")});
  EXPECT_EQ(result.created, 2u);
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(result.skipped, (std::vector<Skipped>{{2, "Já existe um cliente com o NIF 5417001234."},
                                                  {5, "Já existe um cliente com o NIF 5417009999."}}));
  const auto all = world.customers().list(ctx);
  EXPECT_EQ(all.size(), before + 2);
  const auto bento = std::find_if(all.begin(), all.end(), [](const auto& c) { return c.name == "Bento"; });
  ASSERT_NE(bento, all.end());
  // The id is c-imp- plus 36 more characters. Country, payment terms and creation date are filled
  // in although the row gave none of them.
  EXPECT_TRUE(bento->id.starts_with("c-imp-"));
  EXPECT_EQ(bento->id.size(), std::string("c-imp-").size() + 36);
  EXPECT_EQ(bento->country, "AO");
  EXPECT_EQ(bento->paymentTermsDays, 30);
  EXPECT_EQ(bento->createdAt, "2026-03-05");
}

TEST_F(ImporterTest, ABatchIsStoredWholeOrNotAtAll) {
  customers::Customer existing;
  existing.name = "Kianda Lda";
  existing.nif = "5417001234";
  existing.city = "Luanda";
  world.customers().create(ctx, existing);
  const auto before = customerCount();
  customers::Customer a, b;
  a.name = "Primeiro";
  a.nif = "5417000001";
  b.name = "Segundo";
  b.nif = "5417001234";  // taken: the whole batch goes
  // The free first customer must not be kept either: the count after the throw is unchanged, so
  // the batch is refused as a unit.
  try {
    world.customers().createMany(ctx, {a, b});
    FAIL() << "aceitou um NIF repetido";
  } catch (const core::AppError& e) {
    EXPECT_EQ(e.code(), core::codes::duplicate);
    EXPECT_EQ(e.message(), "Já existe um cliente com o NIF 5417001234.");
  }
  EXPECT_EQ(customerCount(), before);
  // A readonly context is refused as well, again storing nothing.
  EXPECT_THROW(world.customers().createMany(world.as("readonly"), {a}), core::AppError);
  EXPECT_EQ(customerCount(), before);
}

TEST_F(ImporterTest, ARefusedSecondBatchStopsWithItsFirstLineAndKeepsTheFirst) {
  std::vector<CustomerRow> rows;
  for (int i = 0; i < 450; ++i) rows.push_back(customerRow(i + 2, "Cliente " + std::to_string(i), nifOf(i)));
  const auto before = customerCount();
  Observed svc(world.customers(), [&](int call) {
    // Another user registers a NIF of the second batch while the import runs.
    if (call == 2) {
      customers::Customer other;
      other.name = "Chegou antes";
      other.nif = nifOf(399);
      other.city = "Lobito";
      world.customers().create(ctx, other);
    }
  });
  const auto result = importCustomers(ctx, svc, rows);
  EXPECT_EQ(result.created, 200u);
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(result.stopped, "Parou na linha 202: Já existe um cliente com o NIF " + nifOf(399) +
                                ". As linhas anteriores ficaram importadas.");
  // The first batch and the other user's customer; nothing of the refused batch.
  EXPECT_EQ(customerCount(), before + 201);
}

TEST_F(ImporterTest, CancellingStopsBetweenBatches) {
  std::vector<CustomerRow> rows;
  for (int i = 0; i < 500; ++i) rows.push_back(customerRow(i + 2, "Cliente " + std::to_string(i), nifOf(i)));
  const auto before = customerCount();
  ImportProgress progress;
  Observed svc(world.customers(), [&](int call) {
    if (call == 1) progress.cancel = true;  // asked while the first batch is on its way
  });
  const auto result = importCustomers(ctx, svc, rows, &progress);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.created, 200u);
  EXPECT_EQ(progress.imported.load(), 200u);
  EXPECT_EQ(result.stopped, "Importação cancelada antes da linha 202. As linhas anteriores ficaram importadas.");
  EXPECT_EQ(customerCount(), before + 200);
}

TEST_F(ImporterTest, ProductsGetAutomaticCodesSkipExistingOnesAndTheRateOfTheirValue) {
  products::Item p3;
  p3.code = "P0003";
  p3.name = "Existente";
  p3.taxRateId = "iva14";
  world.items().create(ctx, p3);
  const auto before = world.items().list(ctx).size();

  auto zero = productRow(5, "", "Livro escolar");
  zero.vatRate = 0;
  zero.exemptionCode = "M00";
  auto seven = productRow(7, "X-7", "Taxa sete");
  seven.vatRate = 7;
  // vatRate is matched to a rate by its percentage, so 7 maps to iva7 and 0 to iva0, and the
  // exemption code is carried over.
  const std::vector<companies::TaxRate> rates = {{"iva14", "IVA 14%", 14, {}}, {"iva7", "IVA 7%", 7, {}}, {"iva0", "Isento", 0, {}}};
  const auto result = importProducts(ctx, world.items(),
                                     {productRow(2, "", "Arroz"), productRow(3, "", "Consultoria", products::ItemKind::service),
                                      productRow(4, "", "Feijão"), zero, productRow(6, "p0003", "Repetido"), seven,
                                      productRow(8, "P0006", "Toma o código dado antes")},
                                     rates);
  EXPECT_EQ(result.skipped, (std::vector<Skipped>{{6, "Já existe um produto com o código p0003."},
                                                  {8, "Já existe um produto com o código P0006."}}));
  EXPECT_EQ(result.created, 5u);
  std::map<std::string, products::Item> byName;
  for (auto& it : world.items().list(ctx)) byName[it.name] = it;
  EXPECT_EQ(byName.size(), before + 5);
  EXPECT_EQ(byName["Arroz"].code, "P0004");
  EXPECT_EQ(byName["Consultoria"].code, "S0001");
  EXPECT_EQ(byName["Feijão"].code, "P0005");
  EXPECT_EQ(byName["Livro escolar"].code, "P0006");
  EXPECT_EQ(byName["Livro escolar"].taxRateId, "iva0");
  EXPECT_EQ(byName["Livro escolar"].exemptionCode, "M00");
  EXPECT_EQ(byName["Taxa sete"].taxRateId, "iva7");
  EXPECT_EQ(byName["Arroz"].stock, 5);
  // A service keeps no stock although its row said 5.
  EXPECT_EQ(byName["Consultoria"].stock, std::nullopt);
  EXPECT_TRUE(byName["Arroz"].id.starts_with("i-imp-"));
}

TEST_F(ImporterTest, TenThousandCustomersInBatches) {
  std::vector<CustomerRow> rows;
  for (int i = 0; i < 10000; ++i) {
    // Rows where i is a multiple of 10 get no NIF, 1000 of the 10 000.
    auto r = customerRow(i + 2, "Cliente " + std::to_string(i), i % 10 ? std::optional<std::string>(nifOf(i)) : std::nullopt);
    r.creditLimit = i;
    rows.push_back(std::move(r));
  }
  const auto before = customerCount();
  ImportProgress progress;
  const auto result = importCustomers(ctx, world.customers(), rows, &progress);
  EXPECT_EQ(result.created, 10000u);
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(progress.imported.load(), 10000u);
  EXPECT_EQ(customerCount(), before + 10000);
  // Importing the same file again adds only the rows without a NIF.
  const auto again = importCustomers(ctx, world.customers(), rows);
  EXPECT_EQ(again.created, 1000u);
  EXPECT_EQ(again.skipped.size(), 9000u);
}
