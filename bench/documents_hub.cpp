// The documents hub of a company with 100 000 documents: one page of 25 with its exact count
// (what the hub reads per view), the first page and a deep one by date, sorted by total, the
// "por pagar ou vencidas" filter and a text search.
#include <benchmark/benchmark.h>

#include "bench/seed_documents.hpp"
#include "client/core/context.hpp"
#include "client/documents/services.hpp"
#include "tests/support/world.hpp"

namespace {

using namespace nimbora;
using namespace std::chrono_literals;
using documents::DocumentStatus;

constexpr int kDocuments = 100000;
const char* kTenant = "t-kianda";
// 2026-12-31 10:00 UTC.
const core::TimePoint kNow{1'798'711'200'000ms};

struct World : test::World {
  core::Context* ctx = nullptr;

  World() : test::World({.now = kNow, .areas = {test::Area::documents, test::Area::customers}}) {
    store().write([&](store::Db& db) { bench::seedDocuments(db, kTenant, kDocuments, 5000); });
    ctx = &as("admin", kTenant);
  }
};

World& world() {
  static World w;
  return w;
}

void run(benchmark::State& state, const documents::DocumentFilter& filter, const documents::DocumentPaging& paging) {
  auto& w = world();
  auto& service = w.services().get<documents::DocumentService>();
  std::size_t total = 0, rows = 0;
  for (auto _ : state) {
    auto page = service.page(*w.ctx, filter, paging);
    total = page.total;
    rows = page.rows.size();
    benchmark::DoNotOptimize(page);
  }
  state.counters["matches"] = static_cast<double>(total);
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_HubFirstPageByDate(benchmark::State& state) { run(state, {}, {0, 25, std::nullopt}); }
void BM_HubPage2000ByDate(benchmark::State& state) { run(state, {}, {2000, 25, std::nullopt}); }
void BM_HubByTotalDesc(benchmark::State& state) { run(state, {}, {0, 25, documents::DocumentSort{"total", true}}); }
// The code sorts: status (as read) and AGT status page by segments, type by its index.
void BM_HubByStatus(benchmark::State& state) { run(state, {}, {0, 25, documents::DocumentSort{"status", false}}); }
// Deep into the overdue rows (they and the paid ones are half the list each).
void BM_HubByStatusPage1000(benchmark::State& state) { run(state, {}, {1000, 25, documents::DocumentSort{"status", false}}); }
void BM_HubByStatusDescPage3000(benchmark::State& state) { run(state, {}, {3000, 25, documents::DocumentSort{"status", true}}); }
void BM_HubByType(benchmark::State& state) { run(state, {}, {0, 25, documents::DocumentSort{"type", false}}); }
void BM_HubByAgtStatusPage1000(benchmark::State& state) { run(state, {}, {1000, 25, documents::DocumentSort{"agtStatus", false}}); }
void BM_HubUnpaidOrOverdue(benchmark::State& state) {
  documents::DocumentFilter f;
  f.statuses = {DocumentStatus::pending, DocumentStatus::partial, DocumentStatus::overdue};
  run(state, f, {0, 25, std::nullopt});
}
void BM_HubTextSearch(benchmark::State& state) {
  documents::DocumentFilter f;
  f.query = "cliente 4711";
  run(state, f, {0, 25, std::nullopt});
}

}  // namespace

BENCHMARK(BM_HubFirstPageByDate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HubPage2000ByDate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HubByTotalDesc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HubByStatus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HubByStatusPage1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HubByStatusDescPage3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HubByType)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HubByAgtStatusPage1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HubUnpaidOrOverdue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HubTextSearch)->Unit(benchmark::kMillisecond);
