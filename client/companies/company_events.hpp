#pragma once
// What other areas do when a company is created (sign-up): each hook runs inside the creating
// transaction, so the company and everything the hooks add commit or roll back together.
// Hooks are added while the App starts, before the first request:
//
//   companies::onCompanyCreated([](store::Db& db, const nlohmann::json& company, core::TimePoint now) {
//     createDefaultSeries(db, company["id"], now);
//   });
//
// The demo store's seeded companies do not pass through here: use DemoStore::onCompanySeeded
// for those as well.
#include <functional>

#include <nlohmann/json.hpp>

#include "client/core/clock.hpp"
#include "client/store/store.hpp"

namespace nimbora::companies {

using CompanyCreatedHook = std::function<void(store::Db& db, const nlohmann::json& company, core::TimePoint now)>;

void onCompanyCreated(CompanyCreatedHook hook);
// Runs every hook in the order added; an exception aborts the creating transaction.
void runCompanyCreated(store::Db& db, const nlohmann::json& company, core::TimePoint now);

}  // namespace nimbora::companies
