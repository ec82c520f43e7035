// formatMoney with the per-currency formatter cache: calls per second (target ≥ 1 000 000).
#include <benchmark/benchmark.h>

#include "client/core/format.hpp"

namespace {

// value grows by 1.37 each call, so each call formats a different amount in the same currency.
void BM_FormatMoney(benchmark::State& state, const char* currency) {
  double value = 1200000.5;
  for (auto _ : state) {
    std::string text = nimbora::core::formatMoney(value, currency);
    benchmark::DoNotOptimize(text);
    value += 1.37;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FormatCompact(benchmark::State& state) {
  double value = 2500000;
  for (auto _ : state) {
    std::string text = nimbora::core::formatCompact(value);
    benchmark::DoNotOptimize(text);
    value += 1234.5;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FormatDateTime(benchmark::State& state) {
  for (auto _ : state) {
    // The same ISO timestamp is formatted on every call.
    std::string text = nimbora::core::formatDateTime("2026-03-05T13:04:00.000Z");
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(BM_FormatMoney, AOA, "AOA");
BENCHMARK_CAPTURE(BM_FormatMoney, USD, "USD");
// The AOA case again, run from two threads at once under its own name so it doesn't clash with the
// single-thread AOA entry.
BENCHMARK_CAPTURE(BM_FormatMoney, AOA, "AOA")->Threads(2)->Name("BM_FormatMoney/AOA/2threads");
BENCHMARK(BM_FormatCompact);
BENCHMARK(BM_FormatDateTime);
