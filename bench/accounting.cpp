// The ledger of a company with 100 000 documents over 2026 (about 400 000 entry lines): the
// trial balance of the year as the screen reads it (the stored yearly sums), the pages and
// reports the other tabs read, reading the whole year's entries with their lines, and deriving
// one document's entries again (what issuing, paying or voiding adds to its transaction) for an
// invoice as issued.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/seed_documents.hpp"
#include "client/accounting/accounting_service.hpp"
#include "client/accounting/accounting_store.hpp"
#include "tests/support/world.hpp"

namespace {

using namespace nimbora;
using namespace nimbora::accounting;
using namespace std::chrono_literals;

constexpr int kDocuments = 100000;
// t-tundavala: a demo company without opening balances or generated data.
const char* kTenant = "t-tundavala";
// 2026-12-31 10:00 UTC: a year of documents lies behind it.
const core::TimePoint kNow{1'798'711'200'000ms};

struct World : test::World {
  core::Context* ctx = nullptr;
  std::size_t lines = 0;

  World() : test::World({.now = kNow, .areas = {test::Area::documents, test::Area::accounting}}) {
    store().write([&](store::Db& db) {
      bench::seedDocuments(db, kTenant, kDocuments, 5000);
      rebuildLedger(db, kTenant);
      db << "ANALYZE";
      db << "SELECT COUNT(*) FROM journal_lines", soci::into(lines);
    });
    ctx = &as("admin", kTenant);
  }
};

World& world() {
  static World w;
  return w;
}

void BM_TrialBalanceOfTheYear(benchmark::State& state) {
  auto& w = world();
  auto& acc = w.services().get<AccountingService>();
  const auto chart = acc.plan(*w.ctx);
  for (auto _ : state) benchmark::DoNotOptimize(trialBalance(acc.totals(*w.ctx, 2026, false), chart));
  state.counters["linhas"] = static_cast<double>(w.lines);
}
BENCHMARK(BM_TrialBalanceOfTheYear)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// What the tabs read: a journal page (the first and one deep in the year), the last page of the
// ledger of the busiest account (customers, 31.1: its balance before the page summed in SQL),
// the balance sheet with the income statement, and the VAT settlement.
void BM_JournalPage(benchmark::State& state) {
  auto& w = world();
  auto& acc = w.services().get<AccountingService>();
  const long offset = state.range(0);
  long long total = 0;
  for (auto _ : state) total = acc.journal(*w.ctx, {.year = 2026, .offset = offset, .limit = 50}).total;
  state.counters["lancamentos"] = static_cast<double>(total);
}
BENCHMARK(BM_JournalPage)->Arg(0)->Arg(60000)->Unit(benchmark::kMillisecond)->MinTime(1)->UseRealTime();

void BM_JournalSearch(benchmark::State& state) {
  auto& w = world();
  auto& acc = w.services().get<AccountingService>();
  for (auto _ : state) benchmark::DoNotOptimize(acc.journal(*w.ctx, {.year = 2026, .search = "cliente 42", .limit = 50}));
}
BENCHMARK(BM_JournalSearch)->Unit(benchmark::kMillisecond)->MinTime(1)->UseRealTime();

void BM_LedgerLastPageOfCustomers(benchmark::State& state) {
  auto& w = world();
  auto& acc = w.services().get<AccountingService>();
  const long long total = acc.ledger(*w.ctx, 2026, "31.1", 0, 1).total;
  const long last = static_cast<long>((total - 1) / 50 * 50);
  for (auto _ : state) benchmark::DoNotOptimize(acc.ledger(*w.ctx, 2026, "31.1", last, 50));
  state.counters["linhas_da_conta"] = static_cast<double>(total);
}
BENCHMARK(BM_LedgerLastPageOfCustomers)->Unit(benchmark::kMillisecond)->MinTime(1)->UseRealTime();

void BM_BalanceSheetAndIncome(benchmark::State& state) {
  auto& w = world();
  auto& acc = w.services().get<AccountingService>();
  const auto chart = acc.plan(*w.ctx);
  for (auto _ : state) {
    benchmark::DoNotOptimize(financialStatements(acc.totals(*w.ctx, 2026, true), chart));
    benchmark::DoNotOptimize(financialStatements(acc.totals(*w.ctx, 2026, false), chart));
    benchmark::DoNotOptimize(acc.monthlyTotals(*w.ctx, 2026));
  }
}
BENCHMARK(BM_BalanceSheetAndIncome)->Unit(benchmark::kMillisecond)->MinTime(1)->UseRealTime();

void BM_VatReport(benchmark::State& state) {
  auto& w = world();
  auto& acc = w.services().get<AccountingService>();
  for (auto _ : state) benchmark::DoNotOptimize(acc.vat(*w.ctx, 2026));
}
BENCHMARK(BM_VatReport)->Unit(benchmark::kMillisecond)->MinTime(1)->UseRealTime();

void BM_EntriesOfTheYear(benchmark::State& state) {
  auto& w = world();
  auto& acc = w.services().get<AccountingService>();
  std::size_t n = 0;
  for (auto _ : state) n = acc.entries(*w.ctx, 2026).size();
  state.counters["lancamentos"] = static_cast<double>(n);
}
BENCHMARK(BM_EntriesOfTheYear)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Inside one transaction, as the hook runs inside the issue's: its commit is the issue's own.
void BM_DeriveOneDocument(benchmark::State& state) {
  auto& w = world();
  constexpr int kPerTransaction = 200;
  int i = 0;
  for (auto _ : state) {
    w.store().write([&](store::Db& db) {
      for (int k = 0; k < kPerTransaction; ++k) {
        // An FT still to be paid, as one is when issued: every eighth document, those not partly paid.
        int n = (i++ * 8) % kDocuments;
        if (n % 5 == 0) n = (n + 8) % kDocuments;
        postDocuments(db, kTenant, {"doc-" + std::to_string(n)});
      }
    });
  }
  state.SetItemsProcessed(state.iterations() * kPerTransaction);
}
BENCHMARK(BM_DeriveOneDocument)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

}  // namespace
