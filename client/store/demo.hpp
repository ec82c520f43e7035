#pragma once
// The demo store: what every demo service works on when no backend is configured. Its tables
// are the store's own (`tenants`, `profiles`, `memberships`, and each area's), seeded with four
// fictional companies and users u-1 to u-4 the first time the store is used, and never seeded
// over afterwards: a seed runs once, so later changes and deletions stay.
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

#include "client/core/clock.hpp"
#include "client/core/context.hpp"
#include "client/store/store.hpp"

namespace nimbora::store {

// Runs inside the seeding transaction with the company record (client shape).
using CompanyHook = std::function<void(Db& db, const nlohmann::json& company, core::TimePoint now)>;

class DemoStore {
 public:
  // `demoAccountEmail` (a deployment setting) becomes the first user's e-mail, so the sign-in
  // page's hint names an account that exists.
  explicit DemoStore(Store& store, std::string demoAccountEmail = {});

  // Hooks are set while the App starts, before the first request.
  // Runs for each company the seed creates (for example its default series).
  void onCompanySeeded(CompanyHook hook) { companySeeded_.push_back(std::move(hook)); }
  // Fills a company's data set (customers, products, documents…) on its first read.
  // Until one is set, a company's data set is empty and nothing is recorded for it.
  void setCompanyDataSeed(CompanyHook seed) { companyData_ = std::move(seed); }

  // Seeds the companies, users and memberships unless already seeded. Idempotent.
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
  std::string demoAccountEmail_;
  std::vector<CompanyHook> companySeeded_;
  CompanyHook companyData_;
  std::mutex seededMutex_;
  std::set<std::string> seededData_;
};

// The seed content, all fictional.
struct DemoUser {
  std::string id;
  std::string name;
  std::string email;
  std::string role;
  std::vector<std::string> tenantIds;
};

inline constexpr const char* kDefaultDemoEmail = "demo@nimbora.example";

// Four company records in the client's shape, in their fixed order.
std::vector<nlohmann::json> demoCompanies(core::TimePoint now);
std::vector<DemoUser> demoUsers(const std::string& demoAccountEmail);

}  // namespace nimbora::store
