// computeTotals on a typical 20-line invoice: 5 % global discount, 6.5 % withholding, half the
// VAT captivated, stamp duty and excise on some lines, mixed rates and an exempt line.
// Target: at least 500 000 documents per second on one core ("items_per_second").
// bench/engine_vs_node.sh sets two of them against the Node.js peer, both starting each document
// from the full DocumentLine records (strings, optionals and all): BM_ComputeTotals20Lines builds
// a fresh Totals, allocations included, as the peer builds a fresh object; ..Reused writes into
// one kept Totals (no allocation), as the peer's reused mode writes into one kept object.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "client/documents/engine.hpp"

using namespace nimbora::documents;

namespace {

std::vector<DocumentLine> invoiceLines(bool extrasOnEveryLine) {
  const ExtraTax stamp{ExtraTaxType::IS, "23.3", "Imposto do Selo", 1, std::nullopt, std::nullopt};
  const ExtraTax excise{ExtraTaxType::IEC, "2203.00.00", "IEC bebidas", std::nullopt, 25.5, std::nullopt};
  std::vector<DocumentLine> lines;
  for (int i = 0; i < 20; ++i) {
    DocumentLine l;
    l.id = "8d1f0a2c-0000-4000-8000-0000000000" + std::to_string(10 + i);
    l.description = "Artigo de teste número " + std::to_string(i + 1);
    l.quantity = 1 + (i % 7) * 1.5;
    l.unitPrice = 1250.75 + i * 317.33;
    l.discountPct = i % 4 == 0 ? 10 : 0;
    l.taxRate = i % 10 == 9 ? 0 : i % 5 == 3 ? 7 : 14;
    if (l.taxRate == 0) l.exemptionCode = "M10";
    if (i % 3 == 0) {
      l.itemId = "item-" + std::to_string(i);
      l.kind = LineKind::product;
    } else if (i % 3 == 1) {
      l.itemId = "svc-" + std::to_string(i);
      l.kind = LineKind::service;
    }
    if (extrasOnEveryLine) l.extraTaxes = std::vector<ExtraTax>{stamp, excise};
    else if (i % 5 == 0) l.extraTaxes = std::vector<ExtraTax>{stamp};
    else if (i % 5 == 2) l.extraTaxes = std::vector<ExtraTax>{excise};
    lines.push_back(std::move(l));
  }
  return lines;
}

void runFresh(benchmark::State& state, bool extrasOnEveryLine) {
  const auto lines = invoiceLines(extrasOnEveryLine);
  Totals t;
  for (auto _ : state) {
    t = computeTotals(lines, 5, 6.5, RoundingMode::up, 50);
    benchmark::DoNotOptimize(t);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["total"] = t.total;  // for a peer to compare its figure with
}

void BM_ComputeTotals20Lines(benchmark::State& state) { runFresh(state, false); }
void BM_ComputeTotals20LinesTwoExtrasEach(benchmark::State& state) { runFresh(state, true); }

// A loop over many documents (dashboard, exports) keeps one totals record.
void BM_ComputeTotals20LinesReused(benchmark::State& state) {
  const auto lines = invoiceLines(false);
  Totals t;
  for (auto _ : state) {
    computeTotalsInto(t, lines, 5, 6.5, RoundingMode::up, 50);
    benchmark::DoNotOptimize(t);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["total"] = t.total;
}

}  // namespace

BENCHMARK(BM_ComputeTotals20Lines);
BENCHMARK(BM_ComputeTotals20LinesTwoExtrasEach);
BENCHMARK(BM_ComputeTotals20LinesReused);
