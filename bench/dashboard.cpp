// The start page's figures for a busy company: 100 000 documents over one year, written straight
// into the store, with what the figures and findings read: lines of catalogue products (a few
// sold far below their usual price), customers with tax numbers and the final consumer, payment
// methods, open and overdue invoices, dollar documents, stamp duty, credit notes and voided
// documents. The summary (what the page itself waits for) and the findings loaded after it;
// target under 20 ms each.
#include <benchmark/benchmark.h>

#include <map>

#include "client/core/context.hpp"
#include "client/dashboard/dashboard_service.hpp"
#include "client/dashboard/dashboard_store.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/engine.hpp"
#include "client/documents/rules.hpp"
#include "tests/support/world.hpp"

namespace {

using namespace nimbora;
using namespace std::chrono_literals;
using documents::DocumentStatus;
using documents::DocumentType;

constexpr int kDocuments = 100000;
constexpr int kCustomers = 5000;
constexpr int kProducts = 400;
const char* kTenant = "t-kianda";
// 2026-12-31 10:00 UTC: the last month of the seeded year is the current one.
const core::TimePoint kNow{1'798'711'200'000ms};

// `count` documents over the first `spanDays` days of the year (ids `prefix`0…, numbers after
// `numbersFrom`).
void seedBusyCompany(store::Db& db, int count = kDocuments, int spanDays = 364, const std::string& prefix = "doc-",
                     long long numbersFrom = 0) {
  const DocumentType kinds[] = {DocumentType::FT, DocumentType::FR, DocumentType::FT, DocumentType::RG,
                                DocumentType::FR, DocumentType::NC, DocumentType::TV, DocumentType::ND};
  const char* methods[] = {"Numerário", "Multicaixa", "Transferência", "TPA"};
  std::map<DocumentType, long long> numbers;
  for (int i = 0; i < count; ++i) {
    documents::Document d;
    d.id = prefix + std::to_string(i);
    d.type = kinds[i % 8];
    const int day = static_cast<int>(static_cast<long long>(i) * spanDays / count);
    const auto date = core::utcDate(core::TimePoint(std::chrono::days(core::daysFromCivil(2026, 1, 1) + day)));
    d.year = 2026;
    d.series = std::string(documents::codeOf(d.type)) + "2601S1N";
    d.number = numbersFrom + ++numbers[d.type];
    d.fullNumber = documents::formatFullNumber(d.type, d.series, 2026, *d.number);
    const int customer = static_cast<int>((static_cast<long long>(i) * 7919) % kCustomers);
    if (i % 10 == 9) {
      d.customerId = "c-cf";
      d.customerNif = "999999999";
    } else {
      d.customerId = "c-" + std::to_string(1000000 + customer);
      d.customerName = "Cliente " + std::to_string(customer);
      d.customerNif = std::to_string(500000000 + customer);
    }
    if (i % 50 == 7) {
      d.currency = "USD";
      d.exchangeRate = 830;
    }
    d.issueDate = date;
    d.dueDate = core::utcDate(core::TimePoint(std::chrono::days(core::daysFromCivil(2026, 1, 1) + day + 30)));
    if (d.type != DocumentType::RG) {
      const int lines = 1 + i % 3;
      for (int k = 0; k < lines; ++k) {
        const int product = static_cast<int>((static_cast<long long>(i) * 31 + k * 97) % kProducts);
        documents::DocumentLine l;
        l.id = "l" + std::to_string(k);
        l.itemId = "i-" + std::to_string(product);
        l.description = "Produto " + std::to_string(product);
        l.quantity = 1 + (i + k) % 5;
        l.unitPrice = (1000 + product * 37 % 5000) / (d.currency == "USD" ? 830.0 : 1.0);
        if ((i + k) % 997 == 0) l.unitPrice *= 0.4;  // now and then far below the usual price
        l.discountPct = i % 7 == 0 ? 5 : 0;
        l.taxRate = 14;
        if (i % 100 == 3 && k == 0)
          l.extraTaxes = std::vector<documents::ExtraTax>{{.type = documents::ExtraTaxType::IS, .rate = 1.0}};
        d.lines.push_back(std::move(l));
      }
    }
    if (d.type == DocumentType::NC) d.relatedTo = prefix + std::to_string(i - 5);
    const auto totals = documents::computeTotals(d.lines, 0, 0);
    d.total = d.type == DocumentType::RG ? 5000 : totals.total;
    d.net = totals.net;
    d.tax = totals.tax;
    const bool settled = documents::paidOnIssueTypes.contains(d.type) || documents::receiptTypes.contains(d.type) ||
                         d.type == DocumentType::NC;
    // Older invoices are mostly paid; the last two months' mostly open.
    const bool recent = day > 300;
    d.status = settled                   ? DocumentStatus::paid
               : i % 11 == 0             ? DocumentStatus::partial
               : recent || i % 13 == 0   ? DocumentStatus::pending
                                         : DocumentStatus::paid;
    d.paid = d.status == DocumentStatus::paid ? d.total : d.status == DocumentStatus::partial ? d.total / 2 : 0;
    if (documents::paidOnIssueTypes.contains(d.type)) d.paymentMethod = methods[i % 4];
    if (i % 97 == 0) {
      d.status = DocumentStatus::void_;
      d.voidReason = "Erro";
      d.voidedAt = date + "T12:00:00.000Z";
    }
    d.agtStatus = documents::AgtStatus::communicated;
    d.createdBy = "u-1";
    d.createdAt = date + "T10:00:00.000Z";
    d.issuedAt = d.createdAt;
    documents::insertDocument(db, kTenant, d);
  }
}

struct World : test::World {
  core::Context* ctx = nullptr;
  std::unique_ptr<dashboard::LocalDashboardService> service;

  World() : test::World({.now = kNow, .areas = {test::Area::documents, test::Area::customers, test::Area::products}}) {
    store().migrate(dashboard::dashboardSchema());
    store().write([&](store::Db& db) { seedBusyCompany(db); });
    ctx = &as("admin", kTenant);
    service = std::make_unique<dashboard::LocalDashboardService>(store());
  }
};

World& world() {
  static World w;
  return w;
}

void BM_DashboardSummary(benchmark::State& state) {
  auto& w = world();
  double revenue = 0;
  for (auto _ : state) {
    auto s = w.service->summary(*w.ctx);
    revenue = s.monthRevenue;
    benchmark::DoNotOptimize(s);
  }
  state.counters["monthRevenue"] = revenue;
}

void BM_DashboardInsights(benchmark::State& state) {
  auto& w = world();
  std::size_t n = 0;
  for (auto _ : state) {
    auto list = w.service->insights(*w.ctx);
    n = list.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["findings"] = static_cast<double>(n);
}

// What the dashboard's tables cost a write: 100 documents of the same mix inserted in one
// transaction, into a store with the tables and their triggers (1) and without (0); spread over
// the year (second argument 364), which dirties the most pages of the tables, or issued on one day
// (0), as a day's sales are.
void BM_InsertDocuments(benchmark::State& state) {
  test::World w({.now = kNow, .areas = {test::Area::documents}});
  if (state.range(0)) w.store().migrate(dashboard::dashboardSchema());
  int batch = 0;
  for (auto _ : state) {
    w.store().write([&](store::Db& db) {
      const std::string prefix = "b" + std::to_string(batch++) + "-";
      seedBusyCompany(db, 100, static_cast<int>(state.range(1)), prefix, static_cast<long long>(batch) * 100);
    });
  }
  state.SetItemsProcessed(state.iterations() * 100);
}

BENCHMARK(BM_DashboardSummary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardInsights)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertDocuments)->ArgsProduct({{0, 1}, {364, 0}})->Unit(benchmark::kMicrosecond);

}  // namespace
