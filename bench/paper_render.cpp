// The printed page of a 20-line document: values derived and HTML written, as the editor's
// preview does on every keystroke (the QR matrix comes from its cache after the first run).
#include <benchmark/benchmark.h>

#include "bench/paper_fixture.hpp"
#include "client/output/paper.hpp"
#include "client/output/ui/paper_html.hpp"

namespace {

using namespace nimbora;

using Fixture = bench::PaperFixture;

void BM_PaperHtml20Lines(benchmark::State& state) {
  const Fixture f;
  output::PaperOptions options;
  options.deployment = &f.deployment;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string html = output::ui::documentPaper(f.tenant, f.data, options).str();
    bytes = html.size();
    benchmark::DoNotOptimize(html);
  }
  state.counters["html_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PaperHtml20Lines)->Unit(benchmark::kMicrosecond);

void BM_PaperTillSlip20Lines(benchmark::State& state) {
  const Fixture f;
  output::PaperOptions options;
  options.deployment = &f.deployment;
  options.layout = output::PaperLayout::receipt80;
  for (auto _ : state) benchmark::DoNotOptimize(output::ui::documentPaper(f.tenant, f.data, options).str());
}
BENCHMARK(BM_PaperTillSlip20Lines)->Unit(benchmark::kMicrosecond);

// A new QR content: encoding the matrix, which the cache spares every later page.
void BM_QrMatrixUncached(benchmark::State& state) {
  long n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(output::qrMatrix("https://agt.example/facturacao-eletronica/consultar-fe?emissor=5000000011&document=FT%20FT2601S1N/" + std::to_string(++n)));
  }
}
BENCHMARK(BM_QrMatrixUncached)->Unit(benchmark::kMicrosecond);

}  // namespace
