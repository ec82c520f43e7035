// Each "Atenção" rule with a case that fires and one that does not, on a real store. Today is
// 2026-03-05 in Angola.
#include <functional>

#include <gtest/gtest.h>

#include "client/customers/customers.hpp"
#include "client/products/items.hpp"
#include "tests/dashboard/fixture.hpp"

namespace nimbora::test::dash {
namespace {

using dashboard::Insight;
using dashboard::Severity;

// Helpers the cases use to write master data through the World's customer and item services, under
// the admin context.
struct Arrange {
  World& world;
  Company& co;
  core::Context& ctx;
  int customers = 0;

  std::string customer(const std::string& name, double creditLimit) {
    customers::Customer c;
    c.name = name;
    // Each customer gets its own NIF from the running count: the first is 5417000010, the second
    // 5417000011.
    c.nif = "54170000" + std::to_string(10 + customers++);
    c.creditLimit = creditLimit;
    c.address = "Rua da Missão, 12";
    c.city = "Luanda";
    // Returns the id the service assigned, which the documents then carry as customerId.
    return world.customers().create(ctx, c).id;
  }
  void product(const std::string& name, std::optional<double> stock, std::optional<double> minStock,
               documents::LineKind kind = documents::LineKind::product) {
    // Every product costs 100 at rate iva14; only stock, minimum and kind vary between cases.
    products::Item i;
    i.code = "P-" + name;
    i.name = name;
    i.kind = kind;
    i.price = 100;
    i.taxRateId = "iva14";
    i.stock = stock;
    i.minStock = minStock;
    world.items().create(ctx, i);
  }
};

// One rule case: kind selects the insight by its kind string, and the fields after fires are
// compared only when fires is true.
struct Case {
  const char* name;
  std::function<void(Arrange&)> arrange;
  const char* kind;
  bool fires;
  // When it fires:
  Severity severity = Severity::warning;
  long long count = 0;
  const char* title = "";
  const char* detail = "";
  std::vector<std::string> refs = {};
};

const DocumentLine cement = line("Cimento", 10, 100);  // 1 140,00 Kz with VAT

std::vector<Case> cases() {
  return {
      {"an unpaid invoice due yesterday",
       [](Arrange& a) { a.co.add({.id = "a", .date = "2026-02-20", .lines = {cement}, .due = "2026-03-04"}); }, "overdue", true,
       Severity::warning, 1, "1 fatura vencida por receber",
       "Total em atraso: 1 140,00 Kz. Envie um lembrete ao cliente ou registe o recibo.", {"FT S1/1"}},
      {"due today, or paid after its due date",
       [](Arrange& a) {
         // Due on 2026-03-05 itself, which is today, is not yet late.
         a.co.add({.id = "a", .date = "2026-02-20", .lines = {cement}, .due = "2026-03-05"});
         // Fully paid through -1, so its past due date of 2026-03-01 leaves nothing to collect.
         a.co.add({.id = "b", .date = "2026-02-20", .lines = {cement}, .status = DocumentStatus::paid, .paid = -1,
                   .due = "2026-03-01"});
       },
       "overdue", false},
      {"two invoices of the same total to the same customer on the same day",
       [](Arrange& a) {
         a.co.add({.id = "a", .date = "2026-03-02", .lines = {cement}});
         // The second one is paid yet still counts: the expected refs name both, FT S1/1 and FT
         // S1/2.
         a.co.add({.id = "b", .date = "2026-03-02", .lines = {cement}, .status = DocumentStatus::paid, .paid = -1});
       },
       "duplicate", true, Severity::warning, 2, "Possível fatura repetida para Cliente Um",
       "2 documentos com o mesmo valor (1 140,00 Kz) no mesmo dia. Se foi engano, anule ou emita nota de crédito.",
       {"FT S1/1", "FT S1/2"}},
      {"the same for the final consumer, on different days, or more than 30 days ago",
       [](Arrange& a) {
         // Two final-consumer documents on the same day, with an empty name and NIF 999999999.
         for (const char* id : {"a", "b"})
           a.co.add({.id = id, .date = "2026-03-02", .lines = {cement}, .customerId = "c-cf", .customerName = "",
                     .nif = "999999999"});
         a.co.add({.id = "c", .date = "2026-03-02", .lines = {cement}});
         // c and d both belong to c-1 and have the same total, but they fall on 2 and 3 March.
         a.co.add({.id = "d", .date = "2026-03-03", .lines = {cement}});
         // e and f match in customer, day and total, but 2026-02-01 is 32 days before today.
         a.co.add({.id = "e", .date = "2026-02-01", .lines = {cement}, .customerId = "c-2", .nif = "500000002"});
         a.co.add({.id = "f", .date = "2026-02-01", .lines = {cement}, .customerId = "c-2", .nif = "500000002"});
       },
       "duplicate", false},
      {"a line at 40 where the product's prices are 100, 100 and 40",
       [](Arrange& a) {
         a.co.add({.id = "a", .date = "2025-12-01", .lines = {line("Cimento", 1, 100, 0, 14, "i-1")}});
         a.co.add({.id = "b", .date = "2026-01-10", .lines = {line("Cimento", 1, 100, 0, 14, "i-1")}});
         // This is the third numbered document, hence FT S1/3 in the detail; the two earlier lines
         // at 100 make the usual price 100.
         a.co.add({.id = "c", .date = "2026-03-01", .lines = {line("Cimento", 1, 40, 0, 14, "i-1")}});
       },
       "low_price", true, Severity::info, 1, "Preço invulgarmente baixo: Cimento",
       "FT S1/3 vendeu a 40,00 Kz (o habitual é 100,00 Kz). Confirme se foi intencional.", {"FT S1/3"}},
      {"only 100 and 40 collected, or the low line older than 30 days",
       [](Arrange& a) {
         a.co.add({.id = "a", .date = "2026-01-10", .lines = {line("Cimento", 1, 100, 0, 14, "i-1")}});
         // With only these two prices for i-1, nothing fires.
         a.co.add({.id = "b", .date = "2026-03-01", .lines = {line("Cimento", 1, 40, 0, 14, "i-1")}});
         a.co.add({.id = "c", .date = "2026-01-02", .lines = {line("Areia", 1, 100, 0, 14, "i-2")}});
         a.co.add({.id = "d", .date = "2026-01-03", .lines = {line("Areia", 1, 100, 0, 14, "i-2")}});
         // Areia's line at 10 is dated 2026-01-04, which is 60 days back.
         a.co.add({.id = "e", .date = "2026-01-04", .lines = {line("Areia", 1, 10, 0, 14, "i-2")}});
       },
       "low_price", false},
      {"the low line 31 days ago (in a month the last 30 days reach), or on a voided invoice",
       [](Arrange& a) {
         a.co.add({.id = "a", .date = "2025-12-01", .lines = {line("Cimento", 1, 100, 0, 14, "i-1")}});
         a.co.add({.id = "b", .date = "2026-01-10", .lines = {line("Cimento", 1, 100, 0, 14, "i-1")}});
         // 2026-02-02 is 31 days before 2026-03-05, since February has 28 days.
         a.co.add({.id = "c", .date = "2026-02-02", .lines = {line("Cimento", 1, 40, 0, 14, "i-1")}});
         a.co.add({.id = "d", .date = "2026-01-02", .lines = {line("Areia", 1, 100, 0, 14, "i-2")}});
         a.co.add({.id = "e", .date = "2026-01-03", .lines = {line("Areia", 1, 100, 0, 14, "i-2")}});
         // The recent low Areia line is on a voided invoice.
         a.co.add({.id = "f", .date = "2026-03-01", .lines = {line("Areia", 1, 40, 0, 14, "i-2")},
                   .status = DocumentStatus::void_});
       },
       "low_price", false},
      {"a customer owing more than their credit limit",
       [](Arrange& a) {
         const std::string id = a.customer("Loja Girassol", 1000);
         // 1140 is owed against a limit of 1000.
         a.co.add({.id = "a", .date = "2026-03-01", .lines = {cement}, .customerId = id, .customerName = "Loja Girassol"});
       },
       "credit_limit", true, Severity::warning, 1, "Loja Girassol passou o limite de crédito",
       "Deve 1 140,00 Kz para um limite de 1 000,00 Kz. Peça pagamento antes de vender a crédito."},
      {"within the limit, or without one",
       [](Arrange& a) {
         const std::string within = a.customer("Loja Girassol", 2000);
         // A limit of 0 is the case without one.
         const std::string none = a.customer("Loja Acácia", 0);
         a.co.add({.id = "a", .date = "2026-03-01", .lines = {cement}, .customerId = within});
         a.co.add({.id = "b", .date = "2026-03-01", .lines = {cement}, .customerId = none});
       },
       "credit_limit", false},
      {"a product at its minimum, another without any stock recorded",
       [](Arrange& a) {
         a.product("Cimento", 5, 5);
         // No stock recorded with a minimum of 2 is counted, like Cimento's 5 at 5; Brita's 6 over
         // 5 is not.
         a.product("Areia", std::nullopt, 2);
         a.product("Brita", 6, 5);
       },
       "low_stock", true, Severity::warning, 2, "2 produtos com stock no mínimo", "Reponha antes de esgotar.",
       {"Cimento", "Areia"}},
      {"a product with minimum 0 and a service",
       [](Arrange& a) {
         a.product("Cimento", 0, 0);
         // A service with neither stock nor minimum.
         a.product("Montagem", std::nullopt, std::nullopt, documents::LineKind::service);
       },
       "low_stock", false},
      {"a document AGT rejected",
       [](Arrange& a) { a.co.add({.id = "a", .date = "2026-03-01", .lines = {cement}, .agt = AgtStatus::error}); },
       "agt_error", true, Severity::danger, 1, "1 documento rejeitado pela AGT", "Veja o motivo em Fiscal → AGT e corrija.",
       {"FT S1/1"}},
      {"a rejected document since voided",
       [](Arrange& a) {
         // Rejected by AGT but voided, so it does not fire.
         a.co.add({.id = "a", .date = "2026-03-01", .lines = {cement}, .status = DocumentStatus::void_, .agt = AgtStatus::error});
       },
       "agt_error", false},
      {"drafts created more than a week ago",
       [](Arrange& a) {
         // Both drafts are created on 2026-02-20 at 09:00, 13 days before today; drafts carry no
         // number, so no refs are expected.
         for (const char* id : {"a", "b"})
           a.co.add({.id = id, .date = "2026-02-20", .lines = {cement}, .status = DocumentStatus::draft});
       },
       "old_drafts", true, Severity::info, 2, "2 rascunhos com mais de uma semana",
       "Emita-os ou apague-os para manter a lista limpa."},
      {"a draft of four days ago",
       [](Arrange& a) { a.co.add({.id = "a", .date = "2026-03-01", .lines = {cement}, .status = DocumentStatus::draft}); },
       "old_drafts", false},
  };
}

// Every case gets a new World and Company, so document numbers restart at 1 and no data carries
// over between cases.
TEST(Insights, EachRuleFiresOnItsCaseAndNotOnTheOther) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    World world;
    Company co{world};
    core::Context& ctx = world.admin();
    Arrange arrange{world, co, ctx, 0};
    c.arrange(arrange);
    dashboard::LocalDashboardService service{world.store()};
    const auto all = service.insights(ctx);
    const Insight* found = nullptr;
    // The last insight of the case's kind wins; found points into all, which lives until the end
    // of this iteration.
    for (const auto& in : all)
      if (in.kind == c.kind) found = &in;
    if (!c.fires) {
      // On failure the message shows the title of the insight that fired.
      EXPECT_EQ(found, nullptr) << (found ? found->title : "");
      continue;
    }
    // ASSERT returns from the whole test, so a missing insight skips every case after it.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->severity, c.severity);
    EXPECT_EQ(found->count, c.count);
    EXPECT_EQ(found->title, c.title);
    EXPECT_EQ(found->detail, c.detail);
    EXPECT_EQ(found->refs, c.refs);
  }
}

// The documents are added as draft, rejected, late, yet the insights come as overdue, agt_error,
// old_drafts: the order is the rules', not the documents'.
TEST(Insights, ComeInTheRulesOrderWithTheirPaths) {
  World world;
  Company co{world};
  co.add({.id = "draft", .date = "2026-02-01", .lines = {cement}, .status = DocumentStatus::draft});
  // Paid, so it adds nothing to overdue while still counting as rejected.
  co.add({.id = "rejected", .date = "2026-03-01", .lines = {cement}, .status = DocumentStatus::paid, .paid = -1,
          .agt = AgtStatus::error});
  // A pending FT due 2026-02-10, past due by today.
  co.add({.id = "late", .date = "2026-02-01", .lines = {cement}, .due = "2026-02-10"});
  dashboard::LocalDashboardService service{world.store()};
  std::vector<std::string> kinds, paths;
  for (const auto& in : service.insights(world.admin())) {
    kinds.push_back(in.kind);
    paths.push_back(in.path);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"overdue", "agt_error", "old_drafts"}));
  EXPECT_EQ(paths, (std::vector<std::string>{"/documentos", "/agt", "/documentos"}));
}

}  // namespace
}  // namespace nimbora::test::dash
