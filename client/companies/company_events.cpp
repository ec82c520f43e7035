/*
 * Keeps one process-wide list of company-created hooks and calls every hook, in the order added,
 * with the database, the company JSON and the time.
 */
#include "client/companies/company_events.hpp"

#include <vector>

namespace nimbora::companies {

namespace {

std::vector<CompanyCreatedHook>& hooks() {
  static std::vector<CompanyCreatedHook> list;
  return list;
}

}  // namespace

void onCompanyCreated(CompanyCreatedHook hook) { hooks().push_back(std::move(hook)); }

void runCompanyCreated(store::Db& db, const nlohmann::json& company, core::TimePoint now) {
  for (const auto& hook : hooks()) hook(db, company, now);
}

}  // namespace nimbora::companies
