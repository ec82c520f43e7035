/*
 * Answers the dashboard's three questions for the session's company. Each method resolves the
 * company with requireCompany and today's date in Angola's calendar, then runs one of the
 * dashboard store's functions inside a store read.
 */
#include "client/dashboard/dashboard_service.hpp"

#include "client/core/clock.hpp"
#include "client/dashboard/dashboard_store.hpp"

namespace nimbora::dashboard {

Summary LocalDashboardService::summary(core::Context& ctx) {
  const std::string tenant = ctx.requireCompany();
  const std::string today = core::angolaDate(ctx.now());
  return store_.read([&](store::Db& db) { return computeSummary(db, tenant, today); });
}

std::vector<Insight> LocalDashboardService::insights(core::Context& ctx) {
  const std::string tenant = ctx.requireCompany();
  const std::string today = core::angolaDate(ctx.now());
  // A timestamp seven days before now, handed to computeInsights alongside today's date.
  const std::string weekAgo = core::isoTimestamp(ctx.now() - std::chrono::days(7));
  return store_.read([&](store::Db& db) { return computeInsights(db, tenant, today, weekAgo); });
}

std::vector<Debtor> LocalDashboardService::debtors(core::Context& ctx, std::size_t limit) {
  const std::string tenant = ctx.requireCompany();
  const std::string today = core::angolaDate(ctx.now());
  return store_.read([&](store::Db& db) { return largestDebtors(db, tenant, today, limit); });
}

}  // namespace nimbora::dashboard
