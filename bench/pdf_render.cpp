// The document PDF drawn natively: a 20-line A4 invoice and the same sale as a till slip, from
// derived values to the file's bytes (layout, shaping, font subsetting, compression).
//
// With NIMBORA_BENCH_PAPER_HTML set, the HTML page of the same 20-line invoice is written there
// first, so bench/pdf_vs_chromium.mjs can time Chromium's page.pdf() of the same page.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>

#include "client/companies/company.hpp"
#include "client/output/paper.hpp"
#include "client/output/pdf.hpp"
#include "client/output/ui/paper_html.hpp"

namespace {

using namespace nimbora;

struct Fixture {
  companies::Company tenant;
  output::PaperData data;
  core::Deployment deployment;
  Fixture() {
    tenant = companies::newCompany({"t-1", "Kianda Comércio e Serviços, Lda.", "5000000011", "geral@kianda.example",
                                    "Rua das Acácias Rubras, 14", "+244 900 000 101"},
                                   core::TimePoint{});
    tenant.bank = {.bankName = "Banco Horizonte", .iban = "AO06000000001234567890123", .swift = "BHZAAOLU"};
    deployment.agtLookupUrl = "https://agt.example/facturacao-eletronica/consultar-fe";
    data.type = documents::DocumentType::FT;
    data.fullNumber = "FT FT2601S1N/12";
    data.status = documents::DocumentStatus::pending;
    data.issueDate = "2026-03-05";
    data.issuedAt = "2026-03-05T10:15:00Z";
    data.dueDate = "2026-04-04";
    data.customerName = "Soluções Ngola, Lda.";
    data.customerNif = "5417000019";
    data.customerAddress = "Avenida 4 de Fevereiro, 82, Luanda";
    data.withholdingRate = 6.5;
    data.withholdingType = "II";
    data.globalDiscountPct = 2;
    data.notes = "Pagamento por transferência bancária.";
    data.hash = "kT3q";
    for (int i = 0; i < 20; ++i) {
      documents::DocumentLine l;
      l.description = "Serviço de manutenção preventiva " + std::to_string(i + 1);
      l.quantity = 1 + i % 4;
      l.unitPrice = 12500 + 730 * i;
      l.discountPct = i % 5 == 0 ? 10 : 0;
      l.taxRate = i % 7 == 6 ? 0 : 14;
      if (l.taxRate == 0) l.exemptionCode = "M10";
      data.lines.push_back(l);
    }
  }
  output::PaperValues values(std::optional<output::PaperLayout> layout = std::nullopt) const {
    output::PaperOptions options;
    options.deployment = &deployment;
    options.layout = layout;
    return output::derivePaper(tenant, data, options);
  }
};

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
