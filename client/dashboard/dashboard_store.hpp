#pragma once
// The dashboard's queries: every figure is an aggregate over indexed columns of one company's
// documents, read in the caller's transaction.
#include <string>
#include <vector>

#include "client/dashboard/dashboard.hpp"
#include "client/store/store.hpp"

namespace nimbora::dashboard {

// The dashboard's tables (dashboard_schema.cpp): figures per month and day kept in step with the
// documents by triggers.
const store::MigrationSet& dashboardSchema();
// Fills them again from the documents as they are (what the triggers must always agree with).
void rebuildSummaries(store::Db& db);

// Conditions over a document row named {r}, shared by the partial indexes and the queries that
// must repeat them word for word for SQLite to use those indexes. rowCondition names the row.
std::string unpaidWhere();      // receivable documents not yet paid, with a due date
std::string repeatedWhere();    // invoices that may repeat another (duplicate finding)
std::string pricedLinesWhere();  // lines (l) whose unit price the low-price finding compares
std::string rowCondition(const std::string& condition, const std::string& row);

// `today` is the date in Angola: months and days are Angola's.
Summary computeSummary(store::Db& db, const std::string& tenantId, const std::string& today);
std::vector<Debtor> largestDebtors(store::Db& db, const std::string& tenantId, const std::string& today,
                                   std::size_t limit);
// `weekAgo` is the moment (ISO timestamp) before which a draft is old.
std::vector<Insight> computeInsights(store::Db& db, const std::string& tenantId, const std::string& today,
                                     const std::string& weekAgo);

}  // namespace nimbora::dashboard
