// The start page's figures for a company with 100 000 documents over one year: the summary (what
// the page itself waits for; target under 20 ms) and the findings loaded after it.
#include <benchmark/benchmark.h>

#include "bench/seed_documents.hpp"
#include "client/core/context.hpp"
#include "client/dashboard/dashboard_service.hpp"
#include "client/dashboard/dashboard_store.hpp"
#include "tests/support/world.hpp"

namespace {

using namespace nimbora;
using namespace std::chrono_literals;

constexpr int kDocuments = 100000;
const char* kTenant = "t-kianda";
// 2026-12-31 10:00 UTC: the last month of the seeded year is the current one.
const core::TimePoint kNow{1'798'711'200'000ms};

struct World : test::World {
  core::Context* ctx = nullptr;
  std::unique_ptr<dashboard::LocalDashboardService> service;

  World() : test::World({.now = kNow, .areas = {test::Area::documents, test::Area::customers, test::Area::products}}) {
    store().migrate(dashboard::dashboardSchema());
    store().write([&](store::Db& db) { bench::seedDocuments(db, kTenant, kDocuments, 5000); });
    ctx = &as("admin", kTenant);
    service = std::make_unique<dashboard::LocalDashboardService>(store());
  }
};

World& world() {
  static World w;
  return w;
}

void BM_DashboardSummary(benchmark::State& state) {
  auto& w = world();
  double revenue = 0;
  for (auto _ : state) {
    auto s = w.service->summary(*w.ctx);
    revenue = s.monthRevenue;
    benchmark::DoNotOptimize(s);
  }
  state.counters["monthRevenue"] = revenue;
}

void BM_DashboardInsights(benchmark::State& state) {
  auto& w = world();
  std::size_t n = 0;
  for (auto _ : state) {
    auto list = w.service->insights(*w.ctx);
    n = list.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["findings"] = static_cast<double>(n);
}

BENCHMARK(BM_DashboardSummary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardInsights)->Unit(benchmark::kMillisecond);

}  // namespace
