// The operations service on a real store: the sample lists a company starts with, the
// deliverer and delivery-service refusals, and an order that becomes invoiced only through an
// issued invoice, once.
#include <gtest/gtest.h>

#include <thread>

#include "client/core/app_error.hpp"
#include "client/customers/customers.hpp"
#include "client/orders/local_operations_service.hpp"
#include "client/orders/orders.hpp"
#include "client/orders/orders_store.hpp"
#include "client/products/items.hpp"
#include "tests/documents/inputs.hpp"

using namespace nimbora;
using namespace nimbora::orders;

namespace {

// Members initialise in declaration order. The world comes first, then the context, then the
// lambda, which migrates the orders schema, builds the service and registers it with the world
// under its OperationsService interface before ops binds to it.
struct OrdersTest : ::testing::Test {
  test::World world;
  core::Context& ctx = world.as();
  std::shared_ptr<LocalOperationsService> owned = [this] {
    world.store().migrate(ordersSchema());
    auto s = std::make_shared<LocalOperationsService>(world.store());
    world.add<OperationsService>(s);
    return s;
  }();
  OperationsService& ops = *owned;

  // A product and a customer with a NIF: what the sample orders are drawn from.
  void stock(test::World& w, core::Context& c) {
    products::Item item;
    item.code = "P-1";
    item.name = "Água mineral 1,5 L";
    item.price = 250;
    item.taxRateId = "iva14";
    w.items().create(c, item);
    customers::Customer cu;
    cu.name = "Supermercado Kero";
    cu.nif = "5000000029";
    cu.city = "Luanda";
    w.customers().create(c, cu);
  }
  // Returns the AppError's message, or "(nenhuma)" when f throws nothing, so refusals compare as
  // text. Other exception types pass through.
  template <class F>
  std::string refusal(F&& f) {
    try {
      f();
    } catch (const core::AppError& e) {
      return e.message();
    }
    return "(nenhuma)";
  }
  // A raw count over the whole documents table, used to prove that refused calls issue nothing.
  long long documentCount() {
    long long n = 0;
    world.store().read([&](store::Db& db) { db << "SELECT count(*) FROM documents", soci::into(n); });
    return n;
  }
};

TEST_F(OrdersTest, ACompanyStartsWithSamplesOnlyWhenItHasProductsAndCustomers) {
  // Without products: nothing, and nothing later either (the company has started).
  EXPECT_TRUE(ops.deliverers(ctx).empty());
  EXPECT_TRUE(ops.orders(ctx).empty());
  EXPECT_TRUE(ops.services(ctx).empty());

  // A second company with products and a customer receives two active deliverers and four pending
  // orders numbered PED 1040 to PED 1043.
  auto& other = world.as("admin", "t-mulemba");
  stock(world, other);
  const auto deliverers = ops.deliverers(other);
  ASSERT_EQ(deliverers.size(), 2u);
  for (const auto& d : deliverers) EXPECT_TRUE(d.active && !d.name.empty() && !d.plate.empty());
  const auto list = ops.orders(other);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list.front().number, "PED 1040");
  EXPECT_EQ(list.back().number, "PED 1043");
  for (const auto& o : list) {
    EXPECT_EQ(o.status, "pending");
    EXPECT_EQ(o.customerName, "Supermercado Kero");
    ASSERT_FALSE(o.lines.empty());
    // Each stored total equals computeTotals over the order's own lines, with both extra arguments
    // 0.
    EXPECT_EQ(o.total, documents::computeTotals(o.lines, 0, 0).total);
    EXPECT_EQ(o.lines.front().taxRate, 14);
  }
  // The same company elsewhere draws the same samples.
  test::World again;
  auto& there = again.as("admin", "t-mulemba");
  again.store().migrate(ordersSchema());
  LocalOperationsService second(again.store());
  stock(again, there);
  const auto replay = second.orders(there);
  ASSERT_EQ(replay.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(replay[i].date, list[i].date);
    EXPECT_EQ(replay[i].total, list[i].total);
  }
}

TEST_F(OrdersTest, DeliverersAndServicesRefuseBadInputAndChangeNothing) {
  // The name is trimmed before checking, so " J " is refused as "J", while " Jo " is stored as
  // "Jo" with an id beginning "e-".
  EXPECT_EQ(refusal([&] { ops.saveDeliverer(ctx, {.name = " J "}); }), "Indique o nome do entregador.");
  const auto saved = ops.saveDeliverer(ctx, {.name = " Jo ", .vehicle = "Carrinha"});
  EXPECT_EQ(saved.name, "Jo");
  EXPECT_TRUE(saved.id.starts_with("e-"));
  auto changed = saved;
  changed.active = false;
  // Saving with the existing id updates that deliverer instead of adding one, so there is still
  // one, now inactive.
  ops.saveDeliverer(ctx, changed);
  ASSERT_EQ(ops.deliverers(ctx).size(), 1u);
  EXPECT_FALSE(ops.deliverers(ctx).front().active);

  struct Case {
    DeliveryService s;
    const char* message;
  };
  const Case cases[] = {
      {{.name = " X "}, "Indique o nome do serviço."},
      {{.name = "Expresso", .fee = -1}, "A taxa não pode ser negativa."},
  };
  // Each refusal must leave the service list empty.
  for (const auto& c : cases) EXPECT_EQ(refusal([&] { ops.saveService(ctx, c.s); }), c.message);
  EXPECT_TRUE(ops.services(ctx).empty());
  const auto s = ops.saveService(ctx, {.name = "Expresso Luanda", .kind = "partner", .fee = 1500, .zone = "Talatona"});
  EXPECT_TRUE(s.id.starts_with("ds-"));
  ops.removeService(ctx, s.id);
  EXPECT_TRUE(ops.services(ctx).empty());
  // The readonly role is refused before validation, with the permission message.
  auto& reader = world.as("readonly");
  EXPECT_EQ(refusal([&] { ops.saveService(reader, {.name = "Outro"}); }), "Não tem permissão para esta operação.");
}

TEST_F(OrdersTest, AnOrderIsInvoicedOnceAndOnlyByAnIssuedInvoice) {
  stock(world, ctx);
  const auto order = ops.orders(ctx).front();
  // The order becomes an FT input for its customer, one line for each order line.
  const auto in = invoiceInput(order, "2026-03-05");
  EXPECT_EQ(in.type, documents::DocumentType::FT);
  EXPECT_EQ(in.customerId, order.customerId);
  EXPECT_EQ(in.lines.size(), order.lines.size());
  EXPECT_EQ(in.lines.front().exemptionCode, "");  // an absent code becomes empty text

  // A draft does not invoice it.
  const auto draft = world.docs().save(ctx, in, false);
  EXPECT_EQ(refusal([&] { ops.markInvoiced(ctx, order.id, draft.id); }), kInvoiceNotIssued);
  EXPECT_EQ(ops.order(ctx, order.id).status, "pending");

  const long long before = documentCount();
  // With an issueKey, repeating invoiceOrder returns the same invoice instead of being refused.
  // Without the key, the next call is refused as already invoiced.
  auto keyed = in;
  keyed.issueKey = "pedido-emitir-1";
  const auto invoice = ops.invoiceOrder(ctx, order.id, keyed);
  // The same request again answers its invoice.
  EXPECT_EQ(ops.invoiceOrder(ctx, order.id, keyed).id, invoice.id);
  EXPECT_EQ(invoice.status, documents::DocumentStatus::pending);
  const auto after = ops.order(ctx, order.id);
  EXPECT_EQ(after.status, "invoiced");
  EXPECT_EQ(after.invoiceId, invoice.id);

  // Twice: refused, and nothing issued.
  EXPECT_EQ(refusal([&] { ops.invoiceOrder(ctx, order.id, in); }), kAlreadyInvoiced);
  EXPECT_EQ(refusal([&] { ops.markInvoiced(ctx, order.id, invoice.id); }), kAlreadyInvoiced);
  // Only the keyed issue added a document; the draft was saved before the count was taken.
  EXPECT_EQ(documentCount(), before + 1);
  EXPECT_EQ(refusal([&] { ops.order(ctx, "ped-9999"); }), kOrderNotFound);
}

TEST_F(OrdersTest, TwoIssuesOfOneOrderAtOnceLeaveOneInvoice) {
  stock(world, ctx);
  const auto order = ops.orders(ctx).front();
  const long long before = documentCount();
  // Counters are atomic because both threads update them. A refusal with any other message counts
  // nowhere and so fails the expectations.
  std::atomic<int> issued{0}, refused{0};
  // Each thread's context made beforehand: the world's list of contexts is not for two threads.
  std::vector<core::Context*> contexts{&world.as(), &world.as()};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    // t is captured by value so each thread keeps its own index; everything else is shared by
    // reference.
    threads.emplace_back([&, t] {
      auto& mine = *contexts[t];
      try {
        ops.invoiceOrder(mine, order.id, invoiceInput(order, "2026-03-05"));
        ++issued;
      } catch (const core::AppError& e) {
        if (e.message() == kAlreadyInvoiced) ++refused;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(issued.load(), 1);
  EXPECT_EQ(refused.load(), 1);
  EXPECT_EQ(documentCount(), before + 1);
}

}  // namespace
