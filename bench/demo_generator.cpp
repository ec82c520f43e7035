// Generating a demo company's data set: the generator alone (customers, products and a year of
// documents through the totals engine, numbered), and the whole first read of the company on a
// fresh store file (generation plus writing every row in the seeding transaction).
#include <benchmark/benchmark.h>

#include <memory>

#include "client/companies/demo_companies.hpp"
#include "client/core/clock.hpp"
#include "client/documents/series.hpp"
#include "client/demodata/demo_generator.hpp"
#include "client/store/demo.hpp"
#include "client/store/store.hpp"
#include "tests/support/world.hpp"

namespace {

using namespace nimbora;
using namespace std::chrono_literals;

// 2026-12-31 10:00 UTC: twelve whole months lie behind it.
const core::TimePoint kNow{1'798'711'200'000ms};

companies::Company company(const std::string& id) {
  for (auto& c : companies::demoCompanies(kNow))
    if (c.id == id) return c;
  return {};
}

void BM_GenerateInMemory(benchmark::State& state) {
  const auto record = company("t-kianda");
  const auto series = documents::defaultSeries(kNow);
  std::size_t documents = 0;
  for (auto _ : state) {
    auto data = demodata::generateDemoData(demodata::generatorInput(record, series, kNow));
    documents = data.documents.size();
    benchmark::DoNotOptimize(data);
  }
  state.counters["documents"] = static_cast<double>(documents);
}
BENCHMARK(BM_GenerateInMemory)->Unit(benchmark::kMicrosecond);

// The first read of the first demo company: what a user waits for once, on opening it.
void BM_FirstReadOnFreshStore(benchmark::State& state) {
  long long documents = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<test::World>(
        test::WorldOptions{.now = kNow, .areas = {test::Area::documents, test::Area::demodata}});
    state.ResumeTiming();

    world->demo().ensureCompanyData("t-kianda", kNow);

    state.PauseTiming();
    world->store().read([&](store::Db& db) { db << "SELECT count(*) FROM documents", soci::into(documents); });
    world.reset();
    state.ResumeTiming();
  }
  state.counters["documents"] = static_cast<double>(documents);
}
BENCHMARK(BM_FirstReadOnFreshStore)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
