// The SAF-T file of a busy company: N documents of five lines each (mostly invoices, some credit
// notes and receipts) written to a file by buildSaft, beside a plain loop that writes as many
// bytes to the same kind of file. Reported: the time, the bytes, the ratio of the builder's
// speed to the plain loop's, and the heap in use at its peak while the file is built, which
// should not grow with the number of documents. The documents are made on demand (memory stays
// flat), and making them is part of the builder's time: source_share_% says how much.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "bench/seed_documents.hpp"
#include "client/documents/engine.hpp"
#include "client/saft/saft.hpp"
#include "tests/support/world.hpp"

namespace {

using namespace nimbora;
using documents::Document;
using documents::DocumentType;

// Documents made on demand from their position, the same on every pass: nothing is held. As a
// store reading rows into the same record would, a pass fills a few documents again and again
// rather than making one per row, and skips the other sections' types before making anything.
// A document's five lines repeat every 40 documents: those 40 line sets and their totals are
// made once, and document i is filled into slot i % 40, which keeps its lines.
class GeneratedDocuments : public saft::SaftDocuments {
 public:
  explicit GeneratedDocuments(std::size_t count) : count_(count) {
    for (std::size_t p = 0; p < kPatterns; ++p) {
      Document& d = slots_[p];
      for (int l = 0; l < 5; ++l) {
        documents::DocumentLine line;
        const std::size_t item = (p * 5 + static_cast<std::size_t>(l)) % 200;
        line.id = "l" + std::to_string(l);
        line.code = "ART-" + std::to_string(item);
        line.kind = item % 4 ? documents::LineKind::product : documents::LineKind::service;
        line.description = "Artigo de catálogo número " + std::to_string(item) + " & acessórios";
        line.quantity = 1 + static_cast<double>(item % 7);
        line.unitPrice = 150.5 + static_cast<double>(item);
        line.discountPct = item % 5 == 0 ? 10 : 0;
        line.taxRate = item % 10 == 0 ? 0 : 14;
        if (line.taxRate == 0) line.exemptionCode = "M11";
        d.lines.push_back(std::move(line));
      }
      lines_[p] = d.lines;
      totals_[p] = documents::documentTotals(d);
    }
    for (std::size_t day = 0; day < days_.size(); ++day) {
      const auto ymd = std::chrono::year_month_day{std::chrono::sys_days{std::chrono::year{2026} / 1 / 1} +
                                                   std::chrono::days(static_cast<long>(day))};
      char date[16];
      std::snprintf(date, sizeof date, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                    static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
      days_[day] = date;
    }
  }

  void each(const std::string&, const std::string&, std::span<const DocumentType> types,
            const std::function<void(const Document&)>& fn) override {
    for (std::size_t i = 0; i < count_; ++i) {
      if (std::find(types.begin(), types.end(), typeOf(i)) == types.end()) continue;
      Document& d = slots_[i % kPatterns];
      fill(d, i);
      fn(d);
    }
  }
  std::optional<Document> find(const std::string& id) override {
    const std::size_t i = std::stoul(id.substr(2));
    if (i >= count_) return std::nullopt;
    Document d;
    fill(d, i);
    return d;
  }
  std::optional<customers::Customer> customer(const std::string& id) override {
    customers::Customer c;
    c.id = id;
    c.name = "Cliente " + id;
    c.nif = "50000" + id.substr(2);
    c.address = "Rua " + id;
    c.city = "Luanda";
    return c;
  }

 private:
  static constexpr std::size_t kPatterns = 40;

  // One document in 20 a credit note, one in 20 a receipt of the invoice before it.
  static DocumentType typeOf(std::size_t i) {
    return i % 20 == 7 ? DocumentType::NC : i % 20 == 13 ? DocumentType::RG : i % 3 ? DocumentType::FT : DocumentType::FR;
  }

  // `to` = `head` followed by the number, in the room `to` already has.
  static void numbered(std::string& to, std::string_view head, std::size_t n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    to.assign(head).append(digits, end);
  }

  void fill(Document& d, std::size_t i) const {
    d.type = typeOf(i);
    numbered(d.id, "d-", i);
    d.number = static_cast<long long>(i + 1);
    numbered(d.fullNumber, d.type == DocumentType::FT ? "FT N2026/" : d.type == DocumentType::FR ? "FR N2026/"
                           : d.type == DocumentType::NC ? "NC N2026/" : "RG N2026/", i + 1);
    // 365 days, in order.
    d.issueDate = days_[i * 365 / count_];
    d.status = documents::DocumentStatus::paid;
    numbered(d.customerId, "c-", i % 500);
    d.customerName.assign("Cliente ").append(d.customerId);
    if (!d.customerNif) d.customerNif.emplace();
    numbered(*d.customerNif, "50000", i % 500);
    d.createdBy = "u-1";
    d.createdAt.assign(d.issueDate).append("T10:00:00.000Z");
    d.paymentMethod = "Transferência bancária";
    d.relatedTo.reset();
    d.receiptSources.reset();
    if (d.type == DocumentType::RG) {
      d.receiptSources.emplace(1);
      numbered((*d.receiptSources)[0].documentId, "d-", i - 1);
      (*d.receiptSources)[0].amount = 1000;
      d.lines.clear();
      d.total = 1000;
      d.net = 877.19;
      d.tax = 122.81;
      return;
    }
    if (d.type == DocumentType::NC) {
      d.relatedTo.emplace();
      numbered(*d.relatedTo, "d-", i - 1);
    }
    // A new document, or a slot that last held a receipt.
    if (d.lines.empty()) d.lines = lines_[i % kPatterns];
    d.net = totals_[i % kPatterns].net;
    d.tax = totals_[i % kPatterns].tax;
    d.total = totals_[i % kPatterns].total;
  }

  std::size_t count_;
  std::array<Document, kPatterns> slots_;
  std::array<std::vector<documents::DocumentLine>, kPatterns> lines_;
  std::array<documents::Totals, kPatterns> totals_;
  std::array<std::string, 365> days_;
};

// Blocks from the heap's arenas and those large enough to get pages of their own.
std::size_t heapInUse() {
  const auto m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// This thread's processor time, the kernel's part (the writes) included: on a machine that others
// share the wall clock also counts their work.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_SaftFile(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto path = std::filesystem::temp_directory_path() / "bench-saft.xml";
  const auto plainPath = std::filesystem::temp_directory_path() / "bench-saft-plain.xml";
  companies::Company company;
  company.identity.legalName = "Empresa de Referência, Lda";
  company.identity.nif = "5417123456";
  company.tax.taxRates = companies::defaultTaxRates();
  const std::vector<suppliers::Supplier> suppliers;
  std::size_t bytes = 0, peak = 0, base = 0;
  double builder = 0, plain = 0, source = 0, builderCpu = 0, plainCpu = 0;
  for (auto _ : state) {
    GeneratedDocuments docs(count);
    saft::SaftInput in;
    in.company = &company;
    in.from = "2026-01-01";
    in.to = "2026-12-31";
    in.createdAt = "2027-01-05T09:00:00.000Z";
    in.documents = &docs;
    in.suppliers = &suppliers;
    base = heapInUse();
    peak = base;
    in.progress = [&](std::size_t) { peak = std::max(peak, heapInUse()); };
    auto start = std::chrono::steady_clock::now();
    double cpu = cpuSeconds();
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      saft::buildSaft(in, out);
    }
    builder = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    builderCpu = cpuSeconds() - cpu;
    bytes = std::filesystem::file_size(path);

    // What reading the documents alone costs: the builder reads each section twice.
    state.PauseTiming();
    start = std::chrono::steady_clock::now();
    std::vector<DocumentType> all;
    for (const auto& info : documents::documentTypes) all.push_back(info.type);
    std::size_t seen = 0;
    for (int pass = 0; pass < 2; ++pass) docs.each(in.from, in.to, all, [&](const Document& d) { seen += d.lines.size(); });
    benchmark::DoNotOptimize(seen);
    source = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The same number of bytes, written in blocks of the size the builder writes.
    const std::string block(64 * 1024, 'x');
    start = std::chrono::steady_clock::now();
    cpu = cpuSeconds();
    {
      std::ofstream out(plainPath, std::ios::binary | std::ios::trunc);
      for (std::size_t left = bytes; left > 0;) {
        const std::size_t n = std::min(left, block.size());
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
      }
    }
    plain = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    plainCpu = cpuSeconds() - cpu;
    state.ResumeTiming();
  }
  // NIMBORA_BENCH_KEEP=<folder> keeps the file there, to compare builds byte for byte.
  if (const char* keep = std::getenv("NIMBORA_BENCH_KEEP")) {
    std::filesystem::copy_file(path, std::filesystem::path(keep) / ("saft-" + std::to_string(count) + ".xml"),
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::filesystem::remove(path);
  std::filesystem::remove(plainPath);
  state.counters["documents"] = static_cast<double>(count);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["builder_MB/s"] = static_cast<double>(bytes) / 1e6 / builder;
  state.counters["plain_MB/s"] = static_cast<double>(bytes) / 1e6 / plain;
  state.counters["speed_vs_plain_%"] = 100 * plain / builder;
  state.counters["cpu_vs_plain_%"] = 100 * plainCpu / builderCpu;
  state.counters["builder_cpu_ms"] = 1e3 * builderCpu;
  state.counters["plain_cpu_ms"] = 1e3 * plainCpu;
  state.counters["source_share_%"] = 100 * source / builder;
  state.counters["peak_heap_kB"] = static_cast<double>(peak - base) / 1e3;
}
BENCHMARK(BM_SaftFile)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same file from a real store: N one-line documents of eight kinds over 2026 in SQLite, read
// as the page reads them (the documents service, pages of the second argument's size).
// read_share_% is the part of the builder's time that reading every section twice takes alone.
void BM_SaftFromStore(benchmark::State& state) {
  using namespace std::chrono_literals;
  const int count = static_cast<int>(state.range(0));
  test::World world({.now = core::TimePoint{1'798'711'200'000ms}, .areas = {test::Area::documents, test::Area::customers}});
  world.store().write([&](store::Db& db) { bench::seedDocuments(db, "t-kianda", count, 500); });
  auto& ctx = world.as("admin", "t-kianda");
  companies::Company company;
  company.identity.legalName = "Empresa de Referência, Lda";
  company.identity.nif = "5417123456";
  company.tax.taxRates = companies::defaultTaxRates();
  const std::vector<suppliers::Supplier> suppliers;
  const auto path = std::filesystem::temp_directory_path() / "bench-saft-store.xml";
  double builder = 0, read = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    saft::ServiceDocuments docs(ctx, state.range(1));
    saft::SaftInput in;
    in.company = &company;
    in.from = "2026-01-01";
    in.to = "2026-12-31";
    in.createdAt = "2027-01-05T09:00:00.000Z";
    in.documents = &docs;
    in.suppliers = &suppliers;
    auto start = std::chrono::steady_clock::now();
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      saft::buildSaft(in, out);
    }
    builder = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bytes = std::filesystem::file_size(path);
    state.PauseTiming();
    std::vector<DocumentType> all;
    for (const auto& info : documents::documentTypes) all.push_back(info.type);
    std::size_t seen = 0;
    start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 2; ++pass) docs.each(in.from, in.to, all, [&](const Document& d) { seen += d.lines.size(); });
    benchmark::DoNotOptimize(seen);
    read = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  }
  std::filesystem::remove(path);
  state.counters["documents"] = count;
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["builder_MB/s"] = static_cast<double>(bytes) / 1e6 / builder;
  state.counters["read_share_%"] = 100 * read / builder;
}
BENCHMARK(BM_SaftFromStore)->Args({20000, 500})->Args({20000, 1000})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
