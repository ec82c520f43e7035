// Cash sessions: the summary read from the documents by creation time, the refusals, and one open
// till per company under concurrent opens.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client/core/app_error.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;
using namespace nimbora::pos;
using namespace std::chrono_literals;

namespace {

// The documents area and the till alone, issuing to a customer of a small lookup.
const test::WorldOptions kTill{.areas = {test::Area::documents, test::Area::pos}, .fakeCustomers = true, .userName = "Ana Caixa"};

// An FR as the editor issues it: one exempt line (M10), so the total is exactly `total`.
documents::DocumentInput editorFr(double total, const std::string& method, const std::string& date = "2026-03-05") {
  documents::DocumentInput in;
  in.type = documents::DocumentType::FR;
  in.customerId = "c-1";
  in.issueDate = date;
  in.dueDate = date;
  in.paymentMethod = method;
  documents::DocumentLine l;
  l.id = "l-1";
  l.description = "Serviço de manutenção";
  l.quantity = 1;
  l.unitPrice = total;
  l.taxRate = 0;
  l.exemptionCode = "M10";
  in.lines = {l};
  return in;
}

template <class F>
core::AppError refusal(F&& f) {
  try {
    f();
  } catch (const core::AppError& e) {
    return e;
  }
  ADD_FAILURE() << "no refusal";
  return core::AppError("", "");
}

}  // namespace

TEST(CashSession, SummaryCountsTheSessionsSalesWhoeverIssuedThem) {
  test::World world{kTill};
  auto& ctx = world.as();
  // Before the till opens: not part of the session.
  world.docs().save(ctx, editorFr(999, kCashMethod), true);
  world.clock().advance(60s);

  const auto opened = world.cash().open(ctx, 5000);
  EXPECT_EQ(opened.openedBy, "Ana Caixa");
  EXPECT_EQ(opened.id.rfind("cx-", 0), 0u);
  // Issued the moment the till opens: counts (the bounds are inclusive).
  world.docs().save(ctx, editorFr(12300.50, kCashMethod), true);
  world.clock().advance(5min);
  const auto card = world.docs().save(ctx, editorFr(8000, "Multicaixa"), true);
  // A draft and a document of another company never count.
  world.docs().save(ctx, editorFr(700, kCashMethod), false);
  world.docs().save(world.as("admin", "t-mulemba"), editorFr(300, kCashMethod), true);

  auto state = world.cash().current(ctx);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->session, opened);
  EXPECT_EQ(state->summary.count, 2);
  EXPECT_EQ(state->summary.total, 20300.50);
  EXPECT_EQ(state->summary.cash, 12300.50);
  EXPECT_EQ(state->summary.expectedCash, 17300.50);
  ASSERT_EQ(state->summary.byMethod.size(), 2u);
  EXPECT_EQ(state->summary.byMethod[0], (MethodTotal{"Numerário", 12300.50, 1}));
  EXPECT_EQ(state->summary.byMethod[1], (MethodTotal{"Multicaixa", 8000, 1}));

  // An FR from the editor while the till is open, paid in cash, raises the expected cash.
  world.clock().advance(1min);
  const auto editor = world.docs().save(ctx, editorFr(450.25, kCashMethod), true);
  EXPECT_EQ(world.cash().current(ctx)->summary.expectedCash, 17750.75);

  // A voided sale stops counting.
  world.docs().voidDocument(ctx, editor.id, "NIF do cliente errado", true);
  world.docs().voidDocument(ctx, card.id, "Nome do cliente errado", true);
  state = world.cash().current(ctx);
  EXPECT_EQ(state->summary.count, 1);
  EXPECT_EQ(state->summary.total, 12300.50);
  EXPECT_EQ(state->summary.expectedCash, 17300.50);

  world.clock().advance(1h);
  const auto closed = world.cash().close(ctx, 17300.50);
  EXPECT_EQ(closed.session.countedCash, 17300.50);
  EXPECT_EQ(closed.session.expectedCash, 17300.50);
  EXPECT_TRUE(closed.session.closedAt);
  EXPECT_FALSE(world.cash().current(ctx));

  // After closing, a new sale belongs to no session and the next opening starts afresh.
  world.clock().advance(1min);
  world.docs().save(ctx, editorFr(100, kCashMethod), true);
  world.clock().advance(1min);
  world.cash().open(ctx, 0);
  EXPECT_EQ(world.cash().current(ctx)->summary.count, 0);
}

TEST(CashSession, SummaryGroupsByMethodInFirstAppearanceOrder) {
  const auto s = summarizeSales({{"Multicaixa", 100}, {std::nullopt, 5}, {kCashMethod, 0.1}, {"Multicaixa", 50},
                                 {kCashMethod, 0.2}},
                                1000.005);
  ASSERT_EQ(s.byMethod.size(), 3u);
  EXPECT_EQ(s.byMethod[0], (MethodTotal{"Multicaixa", 150, 2}));
  EXPECT_EQ(s.byMethod[1], (MethodTotal{"Outro", 5, 1}));
  EXPECT_EQ(s.byMethod[2], (MethodTotal{"Numerário", 0.3, 2}));  // 0.1 + 0.2 in cents
  EXPECT_EQ(s.count, 5);
  EXPECT_EQ(s.total, 155.3);
  EXPECT_EQ(s.expectedCash, 1000.31);
  EXPECT_EQ(summarizeSales({}, 250).expectedCash, 250);
}

TEST(CashSession, RefusalsChangeNothing) {
  test::World world{kTill};
  auto& ctx = world.as();
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
    const char* code;
  };
  const Case beforeOpen[] = {
      {"close without a session", [&] { world.cash().close(ctx, 0); }, "Não há caixa aberta.", "invalid_state"},
      {"negative float", [&] { world.cash().open(ctx, -0.01); }, "O fundo de maneio não pode ser negativo.", "validation"},
      {"read-only role", [&] { world.cash().open(world.as("readonly"), 10); }, "Não tem permissão para esta operação.",
       "forbidden"},
  };
  for (const auto& c : beforeOpen) {
    const auto e = refusal(c.call);
    EXPECT_EQ(e.message(), c.message) << c.name;
    EXPECT_EQ(e.code(), c.code) << c.name;
    EXPECT_FALSE(world.cash().current(ctx)) << c.name;
  }
  const auto opened = world.cash().open(ctx, 100);
  const Case whileOpen[] = {
      {"second opening", [&] { world.cash().open(world.as("sales"), 50); }, "Já existe uma caixa aberta.", "invalid_state"},
      {"negative count", [&] { world.cash().close(ctx, -1); }, "O valor contado não pode ser negativo.", "validation"},
  };
  for (const auto& c : whileOpen) {
    const auto e = refusal(c.call);
    EXPECT_EQ(e.message(), c.message) << c.name;
    EXPECT_EQ(e.code(), c.code) << c.name;
    EXPECT_EQ(world.cash().current(ctx)->session, opened) << c.name;
  }
  // Another company has its own till.
  EXPECT_NO_THROW(world.cash().open(world.as("admin", "t-mulemba"), 0));
}

TEST(CashSession, ConcurrentOpensGiveOneSession) {
  test::World world{kTill};
  constexpr int kThreads = 8;
  std::vector<core::Context*> contexts;
  for (int i = 0; i < kThreads; ++i) contexts.push_back(&world.as(i % 2 ? "sales" : "billing"));
  std::atomic<int> opened{0}, refused{0}, other{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      try {
        world.cash().open(*contexts[i], 100 + i);
        ++opened;
      } catch (const core::AppError& e) {
        (e.message() == "Já existe uma caixa aberta." ? refused : other)++;
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(refused, kThreads - 1);
  EXPECT_EQ(other, 0);
  long long open = 0;
  world.store().read([&](store::Db& db) {
    db << "SELECT count(*) FROM cash_sessions WHERE tenant_id = 't-kianda' AND closed_at IS NULL", soci::into(open);
  });
  EXPECT_EQ(open, 1);
}

TEST(CashSession, TheStoreItselfRefusesASecondOpenSession) {
  // What guards a writer that skips the service's check (another process on the same file).
  test::World world{kTill};
  world.cash().open(world.as(), 0);
  EXPECT_ANY_THROW(world.store().write([&](store::Db& db) {
    db << "INSERT INTO cash_sessions (tenant_id, id, opened_at, opening_float, opened_by_name)"
          " VALUES ('t-kianda', 'cx-2', '2026-03-05T10:00:00.001Z', 0, 'Outro')";
  }));
}
