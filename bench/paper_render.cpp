// The printed page of a 20-line document: values derived and HTML written, as the editor's
// preview does on every keystroke (the QR matrix comes from its cache after the first run).
#include <benchmark/benchmark.h>

#include "client/companies/company.hpp"
#include "client/output/paper.hpp"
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
};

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
