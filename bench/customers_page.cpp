// The customer list of a company with 50 000 customers and 200 000 documents: one page of 25
// with its exact count and the open balance of the page's rows (the list screen's read), deep
// in the list, with a search, sorted by city, and the summary counts beside it.
#include <benchmark/benchmark.h>

#include <memory>

#include "client/core/clock.hpp"
#include "client/core/context.hpp"
#include "client/customers/customers.hpp"
#include "bench/seed_documents.hpp"
#include "tests/support/world.hpp"

namespace {

using namespace nimbora;
using namespace std::chrono_literals;

// seedDocuments spreads the documents over these customers.
constexpr int kCustomers = 50000;
constexpr int kDocuments = 200000;
const char* kTenant = "t-kianda";
// 2026-12-31 10:00 UTC.
const core::TimePoint kNow{1'798'711'200'000ms};

const char* kCities[] = {"Luanda", "Benguela", "Lubango", "Huambo", "Namibe", "Cabinda", "Malanje", "Uíge"};
const char* kWords[] = {"Comércio", "Serviços", "Engenharia", "Pescas", "Transportes", "Construções", "Agro", "Farmácia"};

struct World : test::World {
  core::Context* ctx = nullptr;

  // fill() runs before as(), so the admin context is opened on a fully seeded store.
  World() : test::World({.now = kNow, .areas = {test::Area::documents, test::Area::customers}}) {
    fill();
    ctx = &as("admin", kTenant);
  }

  void fill() {
    store().write([&](store::Db& db) {
      for (int i = 0; i < kCustomers; ++i) {
        customers::Customer c;
        c.id = "c-" + std::to_string(1000000 + i);
        // The word cycles every customer and the name's city every eight. For example, i = 18
        // gives kWords[2] and kCities[2], "Engenharia Lubango 18, Lda.", a name the name search
        // matches.
        c.name = std::string(kWords[i % 8]) + " " + kCities[(i / 8) % 8] + " " + std::to_string(i) + ", Lda.";
        // Every tenth customer (i % 10 == 0) has no NIF.
        if (i % 10) c.nif = std::to_string(5000000000LL + i);
        // The city field cycles on i % 8, not on the (i / 8) % 8 used in the name, so a name's
        // city and the customer's city usually differ.
        c.city = kCities[i % 8];
        // Two customers in three have a phone; i % 3 == 0 leaves it empty.
        c.phone = i % 3 ? "923 " + std::to_string(100000 + i) : "";
        // Payment terms cycle through 0, 15, 30 and 45 days.
        c.paymentTermsDays = (i % 4) * 15;
        c.createdAt = "2026-0" + std::to_string(1 + i % 9) + "-15";
        customers::insertCustomer(db, kTenant, c);
      }
      // The documents are written in the same transaction as the customers.
      bench::seedDocuments(db, kTenant, kDocuments, kCustomers);
    });
  }
};

// Built on first use and shared by every benchmark in this file.
World& world() {
  static World w;
  return w;
}

customers::CustomerService& service() { return world().services().get<customers::CustomerService>(); }

// total is overwritten each iteration, so it reports one page's count. debt accumulates across
// iterations only so the balances are read.
void run(benchmark::State& state, const std::string& search, customers::CustomerPageRequest request) {
  auto& w = world();
  auto& svc = service();
  std::size_t total = 0;
  double debt = 0;
  for (auto _ : state) {
    auto page = svc.page(*w.ctx, search, request);
    total = page.total;
    for (const auto& c : page.rows) debt += c.balance;
    benchmark::DoNotOptimize(page);
  }
  state.counters["matches"] = static_cast<double>(total);
  benchmark::DoNotOptimize(debt);
}

void BM_CustomerPageFirst(benchmark::State& state) { run(state, "", {0, 25, std::nullopt}); }
void BM_CustomerPageDeep(benchmark::State& state) { run(state, "", {1000, 25, std::nullopt}); }
void BM_CustomerPageByCityDesc(benchmark::State& state) { run(state, "", {0, 25, customers::CustomerSort{"city", true}}); }
void BM_CustomerPageSearchName(benchmark::State& state) { run(state, "engenharia lubango", {0, 25, std::nullopt}); }
// 5000012345 is 5000000000 + 12345, and 12345 % 10 != 0, so customer c-1012345 holds this NIF.
void BM_CustomerPageSearchNif(benchmark::State& state) { run(state, "5000012345", {0, 25, std::nullopt}); }

// Counts for the whole tenant, with no search or paging.
void BM_CustomerStats(benchmark::State& state) {
  auto& w = world();
  for (auto _ : state) benchmark::DoNotOptimize(service().stats(*w.ctx));
}

}  // namespace

BENCHMARK(BM_CustomerPageFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerPageDeep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerPageByCityDesc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerPageSearchName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerPageSearchNif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerStats)->Unit(benchmark::kMillisecond);
