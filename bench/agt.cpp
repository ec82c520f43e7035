// Building and checking AGT documents as the workspace's pre-validation does: 10 000 issued
// documents (invoices of 3 to 8 lines, a credit note and a receipt every tenth) built with
// buildAgtDocument and validated in batches of 30 with validateAgtBatch.
// Target: at least 50 000 documents per second ("items_per_second").
// BM_AgtBuildValidateJson adds writing each document's JSON, what the backend signs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "client/agt/agt_document.hpp"
#include "client/agt/comms.hpp"
#include "client/documents/engine.hpp"

using namespace nimbora;
using documents::Document;
using documents::DocumentType;

namespace {

// Shared input for both benchmarks. docs and related are filled side by side, so related[i] is the
// list passed to buildAgtDocument for docs[i]: the settled invoice for a receipt, the corrected
// one for a credit note, and empty otherwise.
struct Fixture {
  companies::Company company;
  customers::Customer customer;
  std::vector<Document> docs;
  std::vector<std::vector<Document>> related;  // per document
};

// Builds issued document n. Its type, line count, rates and withholding all cycle on n, so every
// run gets the same documents.
Document invoice(int n) {
  Document d;
  d.id = "d-" + std::to_string(n);
  // Every seventh document is an FR (n = 0, 7, 14, …); the rest are FT.
  d.type = n % 7 == 0 ? DocumentType::FR : DocumentType::FT;
  d.number = n + 1;
  d.fullNumber = std::string(documents::codeOf(d.type)) + " FT2601S1N/" + std::to_string(n + 1);
  d.status = documents::DocumentStatus::pending;
  d.agtStatus = documents::AgtStatus::pending;
  d.customerId = "c-1";
  d.customerName = "Kianda Comércio, Lda.";
  d.customerNif = "5417000001";
  d.issueDate = "2026-03-05";
  d.createdAt = "2026-03-05T09:00:00.000Z";
  d.issuedAt = "2026-03-05T10:04:05.123Z";
  // Between 3 and 8 lines: n = 5 gives 3 + 5 = 8, and n = 6 gives 3 + 0 = 3.
  const int lines = 3 + n % 6;
  for (int i = 0; i < lines; ++i) {
    documents::DocumentLine l;
    l.id = "l" + std::to_string(i);
    l.description = "Artigo de teste número " + std::to_string(i + 1);
    l.code = "ART-" + std::to_string(100 + i);
    l.kind = i % 2 ? documents::LineKind::product : documents::LineKind::service;
    l.quantity = 1 + i % 4;
    l.unitPrice = 1250.75 + i * 317.33;
    l.discountPct = i % 3 == 0 ? 10 : 0;
    l.taxRate = i % 5 == 4 ? 0 : 14;
    if (l.taxRate == 0) l.exemptionCode = "M10";
    if (i == 1) l.extraTaxes = std::vector<documents::ExtraTax>{{.type = documents::ExtraTaxType::IS, .code = "23.3", .rate = 1}};
    d.lines.push_back(std::move(l));
  }
  // Withholding applies to every fourth document (n = 0, 4, 8, …).
  if (n % 4 == 0) d.withholdingRate = 6.5;
  // Totals come from the engine after all lines and the withholding are set, so net, tax and total
  // agree with the lines.
  const auto t = documents::documentTotals(d);
  d.net = t.net;
  d.tax = t.tax;
  d.total = t.total;
  return d;
}

// Builds in ascending n, so f.docs.back() is always document n−1 when a receipt (n % 10 == 9) or
// credit note (n % 10 == 5) needs it. Both remainders are at least 5, so back() is never called on
// an empty vector, and n−1 always ends in 8 or 4, an FT or FR.
Fixture makeFixture(int count) {
  Fixture f;
  f.company.tax.taxRates = companies::defaultTaxRates();
  f.customer.id = "c-1";
  f.customer.name = "Kianda Comércio, Lda.";
  f.customer.nif = "5417000001";
  f.customer.country = "Angola";
  for (int n = 0; n < count; ++n) {
    Document d = invoice(n);
    std::vector<Document> related;
    if (n % 10 == 9) {
      // A receipt settling half of the previous invoice.
      const Document& settled = f.docs.back();
      d.type = DocumentType::RC;
      d.fullNumber = "RC RC2601S1N/" + std::to_string(n + 1);
      d.lines.clear();
      // The receipt has no lines; it settles half of the previous document's total, and its own
      // total equals that half.
      d.receiptSources = std::vector<documents::ReceiptSource>{{settled.id, settled.total / 2}};
      d.total = settled.total / 2;
      related.push_back(settled);
    } else if (n % 10 == 5) {
      d.type = DocumentType::NC;
      d.fullNumber = "NC NC2601S1N/" + std::to_string(n + 1);
      d.relatedTo = f.docs.back().id;
      d.notes = "Retificação de preço";
      related.push_back(f.docs.back());
    }
    f.docs.push_back(std::move(d));
    f.related.push_back(std::move(related));
  }
  return f;
}

// Built on the first call, which happens before the first timed loop, and kept for the process.
const Fixture& fixture() {
  static const Fixture f = makeFixture(10000);
  return f;
}

// One iteration builds all 10 000 documents in batches of kBatchSize and validates each batch;
// with json it also serialises each built document.
void run(benchmark::State& state, bool json) {
  const auto& f = fixture();
  std::size_t issues = 0, bytes = 0;
  std::vector<agt::AgtDocument> batch;
  batch.reserve(agt::kBatchSize);
  for (auto _ : state) {
    // issues is reset each iteration so the counter reports one pass; bytes keeps growing and only
    // exists to keep the JSON writing from being dropped.
    issues = 0;
    for (std::size_t start = 0; start < f.docs.size(); start += agt::kBatchSize) {
      batch.clear();
      // The last batch may be short: with batches of 30, 10 000 documents give 333 full batches
      // and a final one of 10.
      const std::size_t end = std::min(f.docs.size(), start + agt::kBatchSize);
      for (std::size_t i = start; i < end; ++i)
        batch.push_back(agt::buildAgtDocument(f.docs[i], f.company, &f.customer, f.related[i]));
      issues += agt::validateAgtBatch(batch).size();
      if (json)
        for (const auto& d : batch) bytes += agt::toJsonText(d).size();
    }
    benchmark::DoNotOptimize(issues);
    benchmark::DoNotOptimize(bytes);
  }
  // Each iteration handles every fixture document, so items_per_second is documents per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.docs.size()));
  state.counters["issues"] = static_cast<double>(issues);  // 0: every document passes
}

void BM_AgtBuildValidate(benchmark::State& state) { run(state, false); }
void BM_AgtBuildValidateJson(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_AgtBuildValidate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgtBuildValidateJson)->Unit(benchmark::kMillisecond);
