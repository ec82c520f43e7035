#pragma once
// What other areas do when a company is created, by sign-up or by the demo seed: each hook runs
// inside the creating transaction, so the company and everything the hooks add commit or roll
// back together. The companies area registers the one list in the services; other areas add
// their hooks from their set-up, before the first request:
//
//   setup.services.get<companies::CompanyEvents>().onCreated(
//       [](store::Db& db, const companies::Company& company, core::TimePoint now) { … });
#include <functional>
#include <vector>

#include "client/companies/company.hpp"
#include "client/core/clock.hpp"
#include "client/store/store.hpp"

namespace nimbora::companies {

using CompanyCreatedHook = std::function<void(store::Db& db, const Company& company, core::TimePoint now)>;

class CompanyEvents {
 public:
  void onCreated(CompanyCreatedHook hook) { created_.push_back(std::move(hook)); }
  // Runs every hook in the order added; an exception aborts the creating transaction.
  void runCreated(store::Db& db, const Company& company, core::TimePoint now) const {
    for (const auto& hook : created_) hook(db, company, now);
  }

 private:
  std::vector<CompanyCreatedHook> created_;
};

}  // namespace nimbora::companies
