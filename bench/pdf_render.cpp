// The document PDF drawn natively: a 20-line A4 invoice and the same sale as a till slip, from
// derived values to the file's bytes (layout, shaping, font subsetting, compression).
//
// With NIMBORA_BENCH_PAPER_HTML set, the HTML page of the same 20-line invoice is written there
// first, so bench/pdf_vs_chromium.mjs can time Chromium's page.pdf() of the same page.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>

#include "bench/paper_fixture.hpp"
#include "client/output/paper.hpp"
#include "client/output/pdf.hpp"
#include "client/output/ui/paper_html.hpp"

namespace {

using namespace nimbora;

using Fixture = bench::PaperFixture;

// The page the PDF is compared with: the same values as HTML, unscaled.
const bool htmlWritten = [] {
  const char* path = std::getenv("NIMBORA_BENCH_PAPER_HTML");
  if (!path || !*path) return false;
  std::ofstream(path) << output::ui::renderPaper(Fixture().values(), false).str();
  return true;
}();

void BM_Pdf20LinesA4(benchmark::State& state) {
  const Fixture f;
  const output::PaperValues values = f.values();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string pdf = output::renderPdf(values);
    bytes = pdf.size();
    benchmark::DoNotOptimize(pdf);
  }
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Pdf20LinesA4)->Unit(benchmark::kMillisecond);

void BM_PdfTillSlip20Lines(benchmark::State& state) {
  const Fixture f;
  const output::PaperValues values = f.values(output::PaperLayout::receipt80);
  for (auto _ : state) benchmark::DoNotOptimize(output::renderPdf(values));
}
BENCHMARK(BM_PdfTillSlip20Lines)->Unit(benchmark::kMillisecond);

}  // namespace
