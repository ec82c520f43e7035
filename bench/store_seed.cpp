// Opening a new store (file, WAL, migrations) and seeding the demo companies and users, and
// one profile-storage read and write as every request makes them.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "client/store/demo.hpp"
#include "client/store/profile_store.hpp"
#include "tests/support/world.hpp"

namespace {

// Removing the folder while paused makes every timed pass create a new file, run migrations and
// seed from nothing.
void BM_OpenAndSeedNewStore(benchmark::State& state) {
  nimbora::test::TempDir tmp;
  const auto dir = tmp.path() / "store";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
    nimbora::store::Store store({.file = dir / "nimbora.db"});
    nimbora::store::DemoStore demo(store);
    demo.seed(std::chrono::system_clock::now());
  }
}

// The store is created and seeded once outside the loop, so each timed pass opens an existing file
// and calls seed on data already there.
void BM_ReopenSeededStore(benchmark::State& state) {
  nimbora::test::TempDir tmp;
  const auto dir = tmp.path() / "store";
  {
    nimbora::store::Store store({.file = dir / "nimbora.db"});
    nimbora::store::DemoStore(store).seed(std::chrono::system_clock::now());
  }
  for (auto _ : state) {
    nimbora::store::Store store({.file = dir / "nimbora.db"});
    nimbora::store::DemoStore demo(store);
    demo.seed(std::chrono::system_clock::now());
  }
}

// Argument 1 times one setting write per pass; argument 0 times reading a key that this function
// never writes.
void BM_ProfileStorage(benchmark::State& state) {
  nimbora::test::TempDir tmp;
  const auto dir = tmp.path() / "store";
  nimbora::store::Store store({.file = dir / "nimbora.db"});
  nimbora::store::ProfileStore profile(store, "desktop");
  const bool writes = state.range(0) != 0;
  for (auto _ : state) {
    if (writes) {
      profile.set("vendra.theme-mode", "dark");
    } else {
      auto v = profile.get("vendra.session");
      benchmark::DoNotOptimize(v);
    }
  }
  // Reports one item per pass, so the output shows operations per second.
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_OpenAndSeedNewStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReopenSeededStore)->Unit(benchmark::kMillisecond);
// Registered twice so each run is labelled write=0 or write=1.
BENCHMARK(BM_ProfileStorage)->Arg(0)->ArgName("write")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProfileStorage)->Arg(1)->ArgName("write")->Unit(benchmark::kMicrosecond);
