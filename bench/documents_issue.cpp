// The documents service on a company that already holds 100 000 documents: issuing FRs of five
// lines through the local service (rules, numbering, persistence, one transaction each), and the
// reads of the document hub (a page of 25 rows with its exact count, the invoiced sum).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "client/core/clock.hpp"
#include "client/core/context.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/rules.hpp"
#include "client/documents/services.hpp"
#include "tests/support/world.hpp"

namespace {

using namespace nimbora;
using namespace nimbora::documents;
using namespace std::chrono_literals;

constexpr int kExisting = 100000;
const char* kTenant = "t-kianda";
// 2026-12-31 10:00 UTC: a year of documents lies behind it.
const core::TimePoint kNow{1'798'711'200'000ms};

class Customers : public CustomerLookup {
 public:
  std::optional<DocumentCustomer> findCustomer(store::Db&, const std::string&, const std::string& id) const override {
    return DocumentCustomer{id, "Bela Vista Comércio, Lda.", "5417000001"};
  }
};

DocumentLine lineOf(int i) {
  DocumentLine l;
  l.id = "l" + std::to_string(i);
  l.itemId = "t-kianda-i" + std::to_string(i + 1);
  l.code = "P00" + std::to_string(i + 1);
  l.kind = i % 2 ? LineKind::service : LineKind::product;
  l.description = "Produto de demonstração " + std::to_string(i + 1);
  l.quantity = 1 + i;
  l.unitPrice = 1250.5 * (i + 1);
  l.discountPct = i == 2 ? 5 : 0;
  l.taxRate = i == 4 ? 0 : 14;
  if (i == 4) l.exemptionCode = "M10";
  return l;
}

// One store with the demo companies and 100 000 documents of the first, built once.
struct World : test::World {
  core::Context* ctx = nullptr;

  World() : test::World({.now = kNow, .areas = {test::Area::documents}}) {
    add<CustomerLookup>(std::make_shared<Customers>());
    fill();
    ctx = &as("admin", kTenant);
  }

  // A year of FT, FR, PP and NC documents, numbered per type in date order, as the generator
  // leaves a company.
  void fill() {
    const DocumentType kinds[] = {DocumentType::FT, DocumentType::FR, DocumentType::FT, DocumentType::PP,
                                  DocumentType::FR, DocumentType::NC, DocumentType::FT, DocumentType::GR};
    std::map<DocumentType, long long> numbers;
    store().write([&](store::Db& db) {
      for (int i = 0; i < kExisting; ++i) {
        Document d;
        d.id = "doc-" + std::to_string(i);
        d.type = kinds[i % 8];
        const int day = i * 364 / kExisting;  // 2026-01-01 … 2026-12-30
        const auto date = core::utcDate(core::TimePoint(std::chrono::days(core::daysFromCivil(2026, 1, 1) + day)));
        d.year = 2026;
        d.series = agtDocumentTypes.contains(d.type) ? std::string(codeOf(d.type)) + "2601S1N" : std::string(codeOf(d.type));
        d.number = ++numbers[d.type];
        d.fullNumber = formatFullNumber(d.type, d.series, 2026, d.number);
        d.status = paidOnIssueTypes.contains(d.type) ? DocumentStatus::paid
                   : i % 13 == 0                     ? DocumentStatus::void_
                                                     : DocumentStatus::pending;
        d.agtStatus = internalTypes.contains(d.type) ? AgtStatus::not_applicable : AgtStatus::communicated;
        d.customerId = "t-kianda-c" + std::to_string(1 + i % 15);
        d.customerName = "Cliente de demonstração " + std::to_string(1 + i % 15);
        d.customerNif = "54170000" + std::to_string(10 + i % 15);
        d.issueDate = date;
        d.dueDate = date;
        for (int l = 0; l < 1 + i % 4; ++l) d.lines.push_back(lineOf(l));
        const auto totals = computeTotals(d.lines, 0, 0);
        d.total = totals.total;
        d.net = totals.net;
        d.tax = totals.tax;
        if (d.status == DocumentStatus::paid) d.paid = d.total;
        d.hash = documentHash(documentHashText(d.fullNumber, d.issueDate, d.total));
        d.createdBy = "u-1";
        d.createdAt = date + "T10:00:00.000Z";
        d.issuedAt = d.createdAt;
        insertDocument(db, kTenant, d);
      }
      db << "ANALYZE";
    });
  }
};

World& world() {
  static World w;
  return w;
}

DocumentInput frInput() {
  DocumentInput in;
  in.type = DocumentType::FR;
  in.customerId = "t-kianda-c3";
  in.issueDate = "2026-12-31";
  in.dueDate = "2026-12-31";
  in.paymentMethod = "Numerário";
  for (int i = 0; i < 5; ++i) in.lines.push_back(lineOf(i));
  return in;
}

void BM_IssueInvoiceReceipt(benchmark::State& state) {
  auto& w = world();
  auto& docs = w.services().get<DocumentService>();
  const DocumentInput in = frInput();
  for (auto _ : state) {
    auto doc = docs.save(*w.ctx, in, true);
    benchmark::DoNotOptimize(doc);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IssueInvoiceReceipt)->Unit(benchmark::kMicrosecond)->MinTime(5);

void BM_Page(benchmark::State& state) {
  auto& w = world();
  auto& docs = w.services().get<DocumentService>();
  DocumentFilter filter;
  DocumentPaging paging;
  paging.pageSize = 25;
  switch (state.range(0)) {
    case 0: state.SetLabel("primeira página, por data"); break;
    case 1:
      state.SetLabel("página 2000, por data");
      paging.page = 2000;
      break;
    case 2:
      state.SetLabel("por total, descendente");
      paging.sort = DocumentSort{"total", true};
      break;
    case 3:
      state.SetLabel("FT por pagar ou vencidas");
      filter.types = {DocumentType::FT};
      filter.statuses = {DocumentStatus::pending, DocumentStatus::overdue};
      break;
    case 4:
      state.SetLabel("um cliente, um trimestre");
      filter.customerId = "t-kianda-c7";
      filter.from = "2026-04-01";
      filter.to = "2026-06-30";
      break;
    case 5:
      state.SetLabel("pesquisa de texto");
      filter.query = "cliente de demonstração 12";
      break;
  }
  std::size_t total = 0;
  for (auto _ : state) {
    auto page = docs.page(*w.ctx, filter, paging);
    total = page.total;
    benchmark::DoNotOptimize(page);
  }
  state.counters["linhas"] = static_cast<double>(total);
}
BENCHMARK(BM_Page)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_InvoicedSum(benchmark::State& state) {
  auto& w = world();
  auto& docs = w.services().get<DocumentService>();
  DocumentFilter filter;
  if (state.range(0)) {
    filter.from = "2026-12-01";
    filter.to = "2026-12-31";
  }
  state.SetLabel(state.range(0) ? "um mês" : "o ano todo");
  for (auto _ : state) benchmark::DoNotOptimize(docs.invoicedSum(*w.ctx, filter));
}
BENCHMARK(BM_InvoicedSum)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
