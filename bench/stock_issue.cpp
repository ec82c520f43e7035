// Issuing a 20-line FT whose lines all name stocked products, on a company that already holds
// 100 000 documents and 50 000 stock movements: the whole issue (rules, numbering, 20 stock
// checks, 20 stock updates and 20 movements, one transaction) with the inventory module on, next
// to the same issue with the module off. The second reports the first's time as a ratio.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>

#include "bench/seed_documents.hpp"
#include "client/core/clock.hpp"
#include "client/documents/services.hpp"
#include "client/products/items.hpp"
#include "client/stock/stock.hpp"
#include "tests/support/world.hpp"

namespace {

using namespace nimbora;
using namespace nimbora::documents;
using namespace std::chrono_literals;

constexpr int kDocuments = 100000;
constexpr int kMovements = 50000;
constexpr int kLines = 20;
const char* kTenant = "t-kianda";
// 2026-12-31 10:00 UTC: a year of documents lies behind it.
const core::TimePoint kNow{1'798'711'200'000ms};

class Customers : public CustomerLookup {
 public:
  std::optional<DocumentCustomer> findCustomer(store::Db&, const std::string&, const std::string& id) const override {
    return DocumentCustomer{id, "Bela Vista Comércio, Lda.", "5417000001"};
  }
};

std::string productId(int i) { return "bench-p" + std::to_string(i); }

struct World : test::World {
  core::Context* ctx = nullptr;

  World() : test::World({.now = kNow, .areas = {test::Area::documents, test::Area::products, test::Area::stock}}) {
    add<CustomerLookup>(std::make_shared<Customers>());
    store().write([&](store::Db& db) {
      bench::seedDocuments(db, kTenant, kDocuments, 5000);
      for (int i = 0; i < kLines; ++i) {
        products::Item it;
        it.id = productId(i);
        it.code = "BP" + std::to_string(1000 + i);
        it.name = "Produto de bancada " + std::to_string(i);
        it.price = 100 + i;
        it.taxRateId = "iva14";
        it.stock = 1e9;
        it.minStock = 5;
        products::insertItem(db, kTenant, it);
      }
      // A history behind them: sales of every product over the year.
      for (int m = 0; m < kMovements; ++m) {
        stock::StockMovement mv;
        mv.id = "m-bench-" + std::to_string(m);
        mv.date = "2026-06-01T10:00:00.000Z";
        mv.itemId = productId(m % kLines);
        mv.itemName = "Produto de bancada " + std::to_string(m % kLines);
        mv.kind = stock::MovementKind::sale;
        mv.qty = -1;
        mv.balance = 1e9;
        mv.reference = "FT FT2601S1N/" + std::to_string(m + 1);
        mv.userName = "Sistema";
        stock::insertMovement(db, kTenant, mv);
      }
      db << "ANALYZE";
    });
    ctx = &as("admin", kTenant);
  }

  void setInventory(bool on) {
    store().write([&](store::Db& db) {
      const std::string modules = on ? "{}" : "{\"inventory\":false}";
      db << "UPDATE tenants SET modules = :m WHERE id = :t", soci::use(modules), soci::use(std::string(kTenant));
    });
  }
};

World& world() {
  static World w;
  return w;
}

DocumentInput ftInput() {
  DocumentInput in;
  in.type = DocumentType::FT;
  in.customerId = "c-1000003";
  in.issueDate = "2026-12-31";
  in.dueDate = "2026-12-31";
  for (int i = 0; i < kLines; ++i) {
    DocumentLine l;
    l.id = "l" + std::to_string(i);
    l.itemId = productId(i);
    l.code = "BP" + std::to_string(1000 + i);
    l.kind = LineKind::product;
    l.description = "Produto de bancada " + std::to_string(i);
    l.quantity = 1 + i % 3;
    l.unitPrice = 100 + i;
    l.taxRate = 14;
    in.lines.push_back(std::move(l));
  }
  return in;
}

std::string nextKey() {
  static std::atomic<long long> n{0};
  return "stock-bench-" + std::to_string(++n);
}

double offMicros = 0;  // the same issue with the module off, measured just before

double microsPerIssue(const benchmark::State& state, std::chrono::steady_clock::time_point start) {
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / static_cast<double>(state.iterations());
}

void BM_IssueFt20Lines(benchmark::State& state) {
  auto& w = world();
  auto& docs = w.services().get<DocumentService>();
  const bool inventory = state.range(0) != 0;
  state.SetLabel(inventory ? "com inventário" : "inventário desligado");
  w.setInventory(inventory);
  DocumentInput in = ftInput();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    in.issueKey = nextKey();
    benchmark::DoNotOptimize(docs.save(*w.ctx, in, true));
  }
  const double micros = microsPerIssue(state, start);
  if (!inventory) offMicros = micros;
  if (inventory && offMicros > 0) state.counters["x_sem_inventario"] = micros / offMicros;
  w.setInventory(true);
}
// Off first, so that the issue with stock moves can be reported as a multiple of it.
BENCHMARK(BM_IssueFt20Lines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace
