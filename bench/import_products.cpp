// The spreadsheet import of 10 000 products: an .xlsx written by openpyxl (Portuguese titles,
// prices as text in Portuguese style, rates, kinds, stock) read, checked and imported in batches
// of 200 into an empty catalogue of a fresh store. Target: under 1.5 s for the whole.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "client/companies/company.hpp"
#include "client/import/importer.hpp"
#include "client/import/rules.hpp"
#include "client/import/spreadsheet.hpp"
#include "tests/support/world.hpp"

namespace {

using namespace nimbora;

constexpr int kRows = 10000;

const std::string& workbook() {
  static const std::string bytes = [] {
    static test::TempDir dir;
    const auto script = dir.file("gerar.py"), out = dir.file("produtos.xlsx");
    std::ofstream(script) << R"(import sys, openpyxl
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet()
ws.append(["Código", "Designação", "Preço", "IVA", "Motivo de isenção", "Unidade", "Tipo", "Stock", "Stock mínimo"])
for i in range(int(sys.argv[2])):
    kind = ("Produto", "Serviço", "Produto", "Digital")[i % 4]
    rate = (14, 14, 7, 0)[i % 4]
    ws.append(["A%05d" % i if i % 5 else None, "Artigo número %d de teste" % i, "%d.%03d,50" % (1 + i // 1000, i % 1000),
               rate, "M00" if rate == 0 else None, "Un", kind, i % 300, 5])
wb.save(sys.argv[1])
)";
    const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + out.string() + "' " + std::to_string(kRows);
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openpyxl falhou");
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

std::vector<double> rateValues(const std::vector<companies::TaxRate>& rates) {
  std::vector<double> out;
  for (const auto& r : rates) out.push_back(r.rate);
  return out;
}

// Read, checked and imported: what the dialog's two steps do between them.
void BM_ImportProductsXlsx(benchmark::State& state) {
  const std::string& bytes = workbook();
  const auto rates = companies::defaultTaxRates();
  std::size_t created = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<test::World>(test::WorldOptions{.areas = {test::Area::documents, test::Area::products}});
    core::Context& ctx = world->as("admin", "t-kianda");
    world->items().list(ctx);  // the company's first read happens before the clock starts
    state.ResumeTiming();

    const auto sheet = import::readSpreadsheet("produtos.xlsx", "", bytes);
    const auto parsed = import::parseProducts(sheet, rateValues(rates));
    const auto result = import::importProducts(ctx, world->items(), parsed.rows, rates);
    created = result.created;

    state.PauseTiming();
    if (created != static_cast<std::size_t>(kRows) || !parsed.errors.empty()) {
      state.SkipWithError("a importação não levou todas as linhas");
    }
    world.reset();
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(created);
}

// Reading and checking alone.
void BM_ReadProductsXlsx(benchmark::State& state) {
  const std::string& bytes = workbook();
  const auto rates = rateValues(companies::defaultTaxRates());
  for (auto _ : state) {
    const auto sheet = import::readSpreadsheet("produtos.xlsx", "", bytes);
    benchmark::DoNotOptimize(import::parseProducts(sheet, rates));
  }
}

}  // namespace

BENCHMARK(BM_ImportProductsXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadProductsXlsx)->Unit(benchmark::kMillisecond);
