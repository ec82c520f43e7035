// "Concluir venda" on a company that already holds 100 000 documents: the server's work from the
// request to the completed view — the sale (final consumer, FR issued with numbering, the sale
// key), then what the answer draws: the session's new figures, "Venda concluída" and the tiles.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "client/core/clock.hpp"
#include "client/core/context.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/rules.hpp"
#include "client/documents/services.hpp"
#include "client/products/items.hpp"
#include "client/pos/cash.hpp"
#include "client/pos/sale.hpp"
#include "client/pos/ui/screen.hpp"
#include "client/companies/company_store.hpp"
#include "tests/support/world.hpp"

namespace {

using namespace nimbora;
using namespace nimbora::documents;
using namespace std::chrono_literals;

// Number of documents fill() writes before any benchmark runs; it also spreads their dates, since
// document i falls on day i * 364 / kExisting of 2026 (i = 50000 gives day 182).
constexpr int kExisting = 100000;
// Number of items created; the sale loop picks its cart items by index modulo this count.
constexpr int kCatalogue = 60;
const char* kTenant = "t-kianda";
// 2026-12-31 10:00 UTC: a year of documents lies behind it.
const core::TimePoint kNow{1'798'711'200'000ms};

// Built once through world(): documents first, then the admin context that creating items needs,
// then the catalogue, the company and an open cash session, so every sale finds all of them ready.
struct World : test::World {
  core::Context* ctx = nullptr;
  std::vector<std::string> itemIds;
  pos::SaleCompany company;

  World() : test::World({.now = kNow, .userName = "Ana Caixa"}) {
    fill();
    ctx = &as("admin", kTenant);
    for (int i = 0; i < kCatalogue; ++i) {
      products::Item item;
      item.code = "P" + std::to_string(1000 + i);
      item.name = "Produto de balcão " + std::to_string(i + 1);
      // Every fifth item (i = 4, 9, …) is a service and the rest are products; every seventh (i =
      // 6, 13, …) takes "iva0" with an exemption code; item 6 costs 150 + 37.5 * 6 = 375.
      item.kind = i % 5 == 4 ? LineKind::service : LineKind::product;
      item.price = 150 + 37.5 * i;
      item.taxRateId = i % 7 == 6 ? "iva0" : "iva14";
      if (item.taxRateId == "iva0") item.exemptionCode = "M12";
      // Products get a stock of 1e9, so however many sales the timed loop completes, their stock
      // stays far from zero.
      if (item.kind == LineKind::product) item.stock = 1e9;
      itemIds.push_back(items().create(*ctx, item).id);
    }
    company = pos::saleCompany(*store().read([&](store::Db& db) { return companies::findTenant(db, kTenant); }));
    // The session is opened before the first sale; cash.current in the loop reports on it.
    cash().open(*ctx, 5000);
  }

  // A year of FT, FR, PP and NC documents, as the generator leaves a company.
  void fill() {
    // An eight-slot cycle picked by i % 8: FT three times, FR twice, and PP, NC and GR once each.
    const DocumentType kinds[] = {DocumentType::FT, DocumentType::FR, DocumentType::FT, DocumentType::PP,
                                  DocumentType::FR, DocumentType::NC, DocumentType::FT, DocumentType::GR};
    // One counter per type, so each type is numbered from 1 on its own.
    std::map<DocumentType, long long> numbers;
    store().write([&](store::Db& db) {
      for (int i = 0; i < kExisting; ++i) {
        Document d;
        d.id = "doc-" + std::to_string(i);
        d.type = kinds[i % 8];
        const int day = i * 364 / kExisting;
        const auto date = core::utcDate(core::TimePoint(std::chrono::days(core::daysFromCivil(2026, 1, 1) + day)));
        d.year = 2026;
        d.series = agtDocumentTypes.contains(d.type) ? std::string(codeOf(d.type)) + "2601S1N" : std::string(codeOf(d.type));
        d.number = ++numbers[d.type];
        d.fullNumber = formatFullNumber(d.type, d.series, 2026, d.number);
        // Types paid on issue are always paid; among the others, every i divisible by 13 is void
        // and the rest are pending.
        d.status = paidOnIssueTypes.contains(d.type) ? DocumentStatus::paid
                   : i % 13 == 0                     ? DocumentStatus::void_
                                                     : DocumentStatus::pending;
        d.agtStatus = internalTypes.contains(d.type) ? AgtStatus::not_applicable : AgtStatus::communicated;
        d.customerId = "t-kianda-c" + std::to_string(1 + i % 15);
        d.customerName = "Cliente de demonstração " + std::to_string(1 + i % 15);
        d.issueDate = date;
        d.dueDate = date;
        // Only FR records a payment method: "Multicaixa" when i % 3 is 0, "Numerário" otherwise.
        d.paymentMethod = d.type == DocumentType::FR ? std::optional<std::string>(i % 3 ? "Numerário" : "Multicaixa")
                                                     : std::nullopt;
        DocumentLine l;
        l.id = "l0";
        l.description = "Produto de demonstração";
        l.quantity = 1 + i % 4;
        l.unitPrice = 1250.5;
        l.taxRate = 14;
        d.lines = {l};
        const auto totals = computeTotals(d.lines, 0, 0);
        d.total = totals.total;
        d.net = totals.net;
        d.tax = totals.tax;
        // Only paid documents carry paid = total; the others leave paid as the Document default.
        if (d.status == DocumentStatus::paid) d.paid = d.total;
        d.createdBy = "u-1";
        d.createdAt = date + "T10:00:00.000Z";
        d.issuedAt = d.createdAt;
        insertDocument(db, kTenant, d);
      }
      // Refreshes SQLite's planner statistics after the bulk insert, so queries in the benchmarks
      // are planned against the 100 000 rows.
      db << "ANALYZE";
    });
  }
};

// A function-local static, built on first call and shared by both benchmarks, so the session
// summary also counts the sales BM_ConcludeSale completed if it ran first.
World& world() {
  static World w;
  return w;
}

void BM_ConcludeSale(benchmark::State& state) {
  auto& w = world();
  auto& sales = w.services().get<pos::SaleService>();
  auto& cash = w.services().get<pos::CashService>();
  long n = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    pos::SaleRequest r;
    // n differs on each pass, so every sale key in the run is unique.
    r.key = "bench-sale-" + std::to_string(n);
    // Three items at indices n, n + 7 and n + 14 modulo 60, with quantities 1, 2 and 3; for n = 50
    // they are items 50, 57 and 4.
    for (int i = 0; i < 3; ++i) r.cart.push_back({w.itemIds[(n + i * 7) % kCatalogue], 1.0 + i});
    r.discountPct = n % 4 == 0 ? 5 : 0;
    r.method = n % 3 ? "Numerário" : "Multicaixa";
    const auto sale = sales.completeSale(*w.ctx, r);
    // What the answer draws.
    const auto current = cash.current(*w.ctx);
    const auto done = pos::ui::saleDone(sale.document).str();
    const auto grid = pos::ui::catalogueGrid(pos::catalogue(*w.ctx), w.company).str();
    // Adding the sizes, plus one for a present session, keeps every rendered result in use.
    bytes += done.size() + grid.size() + (current ? 1 : 0);
    // The clock moves one second per sale, so no two sales share a timestamp.
    w.clock().advance(1s);
    ++n;
  }
  // Average bytes per sale; the max with 1 avoids dividing by zero when no iteration ran.
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes) / std::max<long>(n, 1));
}
BENCHMARK(BM_ConcludeSale)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_SessionSummary(benchmark::State& state) {
  auto& w = world();
  auto& cash = w.services().get<pos::CashService>();
  for (auto _ : state) benchmark::DoNotOptimize(cash.current(*w.ctx));
}
BENCHMARK(BM_SessionSummary)->Unit(benchmark::kMillisecond);

}  // namespace
