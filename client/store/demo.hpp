#pragma once
// The demo store: what every demo service works on when no backend is configured. Its tables
// are the store's own (`tenants`, `profiles`, `memberships`, and each area's); the areas add
// their seeds (the companies area its four fictional companies, the accounts area users u-1 to
// u-4), which run the first time the store is used and never over afterwards: a seed runs once,
// so later changes and deletions stay.
//
// Demo services: call ctx.demoDelay() once per answer (the request waits at most once), make
// every change inside one store.write(), and return values, never references into the store.
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <utility>

#include "client/core/clock.hpp"
#include "client/core/context.hpp"
#include "client/store/store.hpp"

namespace nimbora::store {

// Runs inside the seeding transaction.
using SeedStep = std::function<void(Db& db, core::TimePoint now)>;
// Fills one company's data set inside its own transaction.
using CompanyDataSeed = std::function<void(Db& db, const std::string& tenantId, core::TimePoint now)>;

class DemoStore {
 public:
  explicit DemoStore(Store& store);

  // Seeds are added while the App starts, before the first request.
  // A seed recorded under `name` (a seed never runs twice for one store), in the order added.
  void addSeed(std::string name, SeedStep step) { seeds_.emplace_back(std::move(name), std::move(step)); }
  // Fills a company's data set (customers, products, documents…) on its first read.
  // Until one is set, a company's data set is empty and nothing is recorded for it.
  void setCompanyDataSeed(CompanyDataSeed seed) { companyData_ = std::move(seed); }

  // Runs the seeds not yet recorded, in one transaction. Idempotent.
  void seed(core::TimePoint now);

  // The current company's id ("Sem empresa selecionada" without one), its data set seeded on
  // its first read. Call it before opening the read or write that uses the data.
  std::string demoData(const core::Context& ctx);
  void ensureCompanyData(const std::string& tenantId, core::TimePoint now);

  // Demo tables kept whole as JSON (for state no table is worth making). The stored value when
  // present and truthy; otherwise the seed's value, written first. Unparsable text reseeds.
  nlohmann::json demoRead(std::string_view table, const std::function<nlohmann::json()>& seed);
  // A failed write is logged and otherwise ignored.
  void demoWrite(std::string_view table, const nlohmann::json& value);

  Store& store() { return store_; }

 private:
  Store& store_;
  std::vector<std::pair<std::string, SeedStep>> seeds_;
  CompanyDataSeed companyData_;
  std::mutex seededMutex_;
  std::set<std::string> seededData_;
};

}  // namespace nimbora::store
