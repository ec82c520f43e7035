// Generating a demo company's data set: the generator alone (customers, products and a year of
// documents through the totals engine, numbered), and the whole first read of the company on a
// fresh store file (generation plus writing every row in the seeding transaction).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "client/store/setup.hpp"
#include "client/companies/install.hpp"
#include "client/accounts/install.hpp"
#include "client/companies/demo_companies.hpp"
#include "client/core/clock.hpp"
#include "client/core/services.hpp"
#include "client/core/settings.hpp"
#include "client/documents/install.hpp"
#include "client/documents/series.hpp"
#include "client/demodata/demo_generator.hpp"
#include "client/customers/install.hpp"
#include "client/products/install.hpp"
#include "client/demodata/install.hpp"
#include "client/store/demo.hpp"
#include "client/store/store.hpp"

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
  const auto dir = std::filesystem::temp_directory_path() / ("nimbora-bench-demodata-" + std::to_string(::getpid()));
  core::FixedClock clock{kNow};
  core::Deployment settings;
  settings.demoDelayMs = 0;
  long long documents = 0;
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    core::Services services{false};
    auto file = dir / ("nimbora-" + std::to_string(run++) + ".db");
    auto st = std::make_unique<store::Store>(store::StoreOptions{.file = file, .log = [](const std::string&) {}});
    store::DemoStore demo(*st);
    store::Setup setup{*st, &demo, services, settings, clock};
    companies::install(setup);
    accounts::install(setup);
    documents::install(setup);
    demodata::install(setup);
    demo.seed(kNow);
    state.ResumeTiming();

    demo.ensureCompanyData("t-kianda", kNow);

    state.PauseTiming();
    st->read([&](store::Db& db) { db << "SELECT count(*) FROM documents", soci::into(documents); });
    st.reset();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(dir);
  state.counters["documents"] = static_cast<double>(documents);
}
BENCHMARK(BM_FirstReadOnFreshStore)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
