#pragma once
// The dashboard's queries: every figure is an aggregate over indexed columns of one company's
// documents, read in the caller's transaction.
#include <string>
#include <vector>

#include "client/dashboard/dashboard.hpp"
#include "client/store/store.hpp"

namespace nimbora::dashboard {

const store::MigrationSet& dashboardSchema();

// `today` is the date in Angola: months and days are Angola's.
Summary computeSummary(store::Db& db, const std::string& tenantId, const std::string& today);
std::vector<Debtor> largestDebtors(store::Db& db, const std::string& tenantId, const std::string& today,
                                   std::size_t limit);
// `weekAgo` is the moment (ISO timestamp) before which a draft is old.
std::vector<Insight> computeInsights(store::Db& db, const std::string& tenantId, const std::string& today,
                                     const std::string& weekAgo);

}  // namespace nimbora::dashboard
