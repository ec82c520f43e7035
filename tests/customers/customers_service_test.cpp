// The local customer service on a real store: the final consumer, duplicate NIFs, validation,
// permissions, search and paging with balances, and the statement of issued documents.
#include <gtest/gtest.h>

#include "client/core/app_error.hpp"
#include "client/customers/customers_service.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;
using namespace nimbora::customers;
namespace {

// A customer that passes every check of the form.
Customer sample(std::string name, std::optional<std::string> nif, std::string city = "Luanda") {
  // Terms of 30 days lie within the accepted 0–365, so a case that changes one field fails on that
  // field alone.
  Customer c;
  c.name = std::move(name);
  c.nif = std::move(nif);
  c.city = std::move(city);
  c.paymentTermsDays = 30;
  return c;
}

// A fresh World for each test. service and ctx are bound at construction, with ctx being whatever
// world.as() returns with no arguments.
struct CustomerServiceTest : ::testing::Test {
  test::World world;
  CustomerService& service = world.customers();
  core::Context& ctx = world.as();

  // refusal returns the code and message of the AppError that f throws. A call that throws nothing
  // yields "(nenhum)" and an empty message, so it never equals an expected refusal. Other
  // exception types propagate and fail the test.
  template <class F>
  std::pair<std::string, std::string> refusal(F&& f) {
    try {
      f();
    } catch (const core::AppError& e) {
      return {e.code(), e.message()};
    }
    return {"(nenhum)", ""};
  }
  std::vector<std::string> names(const std::vector<Customer>& rows) {
    std::vector<std::string> out;
    for (const auto& c : rows) out.push_back(c.name);
    return out;
  }
  // issue saves a one-line document at 0% tax with exemption M10 and a fixed issue date, so its
  // total equals the given price.
  documents::Document issue(documents::DocumentType type, const std::string& customerId, double total,
                            const std::string& due) {
    documents::DocumentInput in;
    in.type = type;
    in.customerId = customerId;
    in.issueDate = "2026-03-01";
    in.dueDate = due;
    documents::DocumentLine l;
    l.id = "l-1";
    l.description = "Serviço";
    l.quantity = 1;
    l.unitPrice = total;
    l.taxRate = 0;
    l.exemptionCode = "M10";
    in.lines = {l};
    // Only paid-on-issue types are given a payment method here; the others are issued unpaid.
    if (documents::paidOnIssueTypes.contains(type)) in.paymentMethod = "Numerário";
    return world.docs().save(ctx, in, true);
  }
};

}  // namespace

TEST_F(CustomerServiceTest, EnsureConsumerCreatesOneOnly) {
  const auto first = service.ensureConsumer(ctx);
  // A second call, even by a sales user, must return the same record and not create another.
  const auto second = service.ensureConsumer(world.as("sales"));
  EXPECT_EQ(first.id, second.id);
  // rfind at position 0 acts as a starts-with test for the "c-cf-" prefix.
  EXPECT_EQ(first.id.rfind("c-cf-", 0), 0u);
  EXPECT_EQ(first.name, "Consumidor Final");
  EXPECT_FALSE(first.nif);
  EXPECT_EQ(service.list(ctx).size(), 1u);
  // Final consumers count in none of the statistics.
  const auto s = service.stats(ctx);
  // The final consumer exists and is listed, yet stats counts it nowhere.
  EXPECT_EQ(s.total, 0);
  // Another company gets its own.
  auto& other = world.as("admin", "t-mulemba");
  // The other company's consumer is separate: each list still holds exactly one.
  service.ensureConsumer(other);
  EXPECT_EQ(service.list(other).size(), 1u);
  EXPECT_EQ(service.list(ctx).size(), 1u);
}

TEST_F(CustomerServiceTest, DuplicateNifRefusedOnCreateAndUpdate) {
  // The NIF is trimmed before saving, so later comparisons see "5417000001".
  const auto a = service.create(ctx, sample("Bela Vista Comércio", " 5417000001 "));
  EXPECT_EQ(a.nif, "5417000001");
  // Moving the fixed clock gives b a later creation time than a.
  world.clock().advance(std::chrono::milliseconds(1));
  const auto b = service.create(ctx, sample("Ngola Serviços", "5417000002"));

  const auto dup = refusal([&] { service.create(ctx, sample("Outra", "5417000001")); });
  EXPECT_EQ(dup, std::make_pair(std::string("duplicate"), std::string("Já existe um cliente com este NIF.")));
  CustomerPatch patch;
  patch.nif = "5417000001";
  patch.name = "Ngola renomeada";
  EXPECT_EQ(refusal([&] { service.update(ctx, b.id, patch); }).first, "duplicate");
  // The refused update changed nothing, not even the name sent with the clashing NIF.
  EXPECT_EQ(service.get(ctx, b.id).name, "Ngola Serviços");
  EXPECT_EQ(service.list(ctx).size(), 2u);

  // Keeping one's own NIF is no duplicate; the same NIF in another company is allowed.
  CustomerPatch own;
  own.nif = "5417000002";
  // Phones are trimmed on update as well.
  own.phone = " 923 000 000 ";
  EXPECT_EQ(service.update(ctx, b.id, own).phone, "923 000 000");
  EXPECT_NO_THROW(service.create(world.as("admin", "t-mulemba"), sample("Bela Vista", "5417000001")));
  // Several final consumers may coexist (NULL is never a duplicate).
  EXPECT_NO_THROW(service.create(ctx, sample("Cliente sem NIF", "")));
  EXPECT_NO_THROW(service.create(ctx, sample("Outro sem NIF", std::nullopt)));
}

TEST_F(CustomerServiceTest, BadInputAndMissingRightsChangeNothing) {
  struct Case {
    Customer customer;
    const char* message;
  };
  // with starts from a valid sample and applies one change, so each case trips exactly one check.
  auto with = [](auto f) {
    auto c = sample("Cliente Válido", "5417000009");
    f(c);
    return c;
  };
  std::vector<Case> cases = {
      {with([](Customer& c) { c.name = " A "; }), "Indique o nome do cliente."},
      {with([](Customer& c) { c.nif = "12345678"; }), "NIF inválido. Use 10 dígitos ou o formato 000000000AA000."},
      {with([](Customer& c) {
         // With country PT the foreign-id message is expected instead of the Angolan one.
         c.country = "PT";
         c.nif = "PT 123";
       }),
       "Identificação fiscal inválida: letras, números, «.», «/» ou «-» (até 50)."},
      {with([](Customer& c) { c.email = "ana@"; }), "Email inválido."},
      {with([](Customer& c) { c.city = "  "; }), "Indique a cidade."},
      {with([](Customer& c) { c.paymentTermsDays = 366; }),
       "O prazo de pagamento deve ser um número inteiro de 0 a 365 dias."},
      {with([](Customer& c) { c.creditLimit = -1; }), "O limite de crédito não pode ser negativo."},
      {with([](Customer& c) { c.vatWithholdingPct = 30; }), "A cativação de IVA só pode ser 0, 50 ou 100% do IVA."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal([&] { service.create(ctx, c.customer); }),
              std::make_pair(std::string("validation"), std::string(c.message)));
  }
  // A read-only user is refused with forbidden.
  EXPECT_EQ(refusal([&] { service.create(world.as("readonly"), sample("Leitor", std::nullopt)); }).first, "forbidden");
  // None of the refused creates left a row behind.
  EXPECT_TRUE(service.list(ctx).empty());

  const auto saved = service.create(ctx, sample("Cliente Válido", "5417000009"));
  CustomerPatch bad;
  bad.email = "sem arroba";
  EXPECT_EQ(refusal([&] { service.update(ctx, saved.id, bad); }).second, "Email inválido.");
  // An unknown id gives not_found together with its own message.
  EXPECT_EQ(refusal([&] { service.update(ctx, "c-nao-existe", bad); }),
            std::make_pair(std::string("not_found"), std::string("Cliente não encontrado.")));
  // Another company asking for this id gets not_found, the same answer as for a missing id.
  EXPECT_EQ(refusal([&] { service.get(world.as("admin", "t-mulemba"), saved.id); }).first, "not_found");
  EXPECT_EQ(service.get(ctx, saved.id), saved);
}

TEST_F(CustomerServiceTest, PageSearchesSortsAndPages) {
  const char* rows[][3] = {{"Zé Transportes", "5417000003", "Benguela"},
                           {"Álvaro Pescas", "5417000004", "Namibe"},
                           {"alfa Comércio", "123456789LA045", "Luanda"},
                           {"Banco Kwanza", "5417000005", "Luanda"}};
  for (auto& r : rows) {
    service.create(ctx, sample(r[0], r[1], r[2]));
    world.clock().advance(std::chrono::milliseconds(1));
  }
  // The other company's customer must never appear in t-kianda's pages, lists or stats.
  service.create(world.as("admin", "t-mulemba"), sample("Alheio", "5417000006"));

  // The default order is by name, ignoring case and accents: alfa, Álvaro, Banco on page 0, and Zé
  // alone on page 1.
  auto page = service.page(ctx, "", {0, 3, std::nullopt});
  EXPECT_EQ(page.total, 4u);
  EXPECT_EQ(names(page.rows), (std::vector<std::string>{"alfa Comércio", "Álvaro Pescas", "Banco Kwanza"}));
  EXPECT_EQ(names(service.page(ctx, "", {1, 3, std::nullopt}).rows), std::vector<std::string>{"Zé Transportes"});
  // Descending by city, Namibe comes first, then one of the two Luanda customers.
  EXPECT_EQ(names(service.page(ctx, "", {0, 2, CustomerSort{"city", true}}).rows),
            (std::vector<std::string>{"Álvaro Pescas", "Banco Kwanza"}));
  // Name, NIF or city; case and accents aside; the search's special characters are spaces.
  EXPECT_EQ(names(service.page(ctx, "LUANDA", {}).rows), (std::vector<std::string>{"alfa Comércio", "Banco Kwanza"}));
  EXPECT_EQ(names(service.page(ctx, "alvaro", {}).rows), std::vector<std::string>{"Álvaro Pescas"});
  // A search matches inside the NIF in any case: "789la" finds 123456789LA045.
  EXPECT_EQ(names(service.page(ctx, "789la", {}).rows), std::vector<std::string>{"alfa Comércio"});
  // Neither % nor _ works as a wildcard: "50%" matches no one and "Kwanza_" misses Banco Kwanza.
  EXPECT_EQ(service.page(ctx, "50%", {}).total, 0u);
  EXPECT_EQ(service.page(ctx, "Kwanza_", {}).total, 0u);
  // Every name holds an "a", and the other company's customer stays out.
  EXPECT_EQ(service.list(ctx, "a").size(), 4u);
  const auto s = service.stats(ctx);
  EXPECT_EQ(s.total, 4);
  // recent includes all four customers created at the world's clock.
  EXPECT_EQ(s.recent, 4);
}

TEST_F(CustomerServiceTest, BalancesAndStatementFromIssuedDocuments) {
  const auto c = service.create(ctx, sample("Bela Vista Comércio", "5417000001"));
  const auto other = service.create(ctx, sample("Ngola Serviços", "5417000002"));
  // The document copies the customer's name and NIF.
  const auto ft = issue(documents::DocumentType::FT, c.id, 500, "2026-03-04");
  EXPECT_EQ(ft.customerName, "Bela Vista Comércio");
  EXPECT_EQ(ft.customerNif, "5417000001");
  documents::ReceiptInput r;
  r.type = documents::DocumentType::RG;
  r.customerId = c.id;
  // The receipt settles 200 of the 500 invoice.
  r.items = {{ft.id, 200}};
  r.method = "Numerário";
  world.docs().registerReceipt(ctx, r);
  // An FR for the other customer, paid on issue, so it must not touch the first customer's
  // figures.
  issue(documents::DocumentType::FR, other.id, 1000, "2026-03-01");

  const auto s = service.statement(ctx, c.id);
  EXPECT_EQ(s.balance.invoiced, 500);
  EXPECT_EQ(s.balance.paid, 200);
  EXPECT_EQ(s.balance.outstanding, 300);
  // All of the open 300 is expected as overdue.
  EXPECT_EQ(s.balance.overdue, 300);
  ASSERT_EQ(s.entries.size(), 2u);
  EXPECT_EQ(s.entries[1].description, "Recebimento");
  // Invoice first, then the receipt, with a running balance of 500 − 200.
  EXPECT_EQ(s.entries[1].balance, 300);

  const auto fr = service.statement(ctx, other.id);
  EXPECT_EQ(fr.balance.invoiced, 1000);
  EXPECT_EQ(fr.balance.paid, 1000);
  EXPECT_EQ(fr.balance.outstanding, 0);

  const auto page = service.page(ctx, "", {});
  ASSERT_EQ(page.rows.size(), 2u);
  // Rows come in name order: Bela Vista owes 300, and Ngola's paid FR leaves 0.
  EXPECT_EQ(page.rows[0].balance, 300);
  EXPECT_EQ(page.rows[1].balance, 0);
  // Search results from list also carry the computed balance.
  EXPECT_EQ(service.list(ctx, "bela")[0].balance, 300);
}
