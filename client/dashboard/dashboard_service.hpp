#pragma once
#include "client/dashboard/dashboard.hpp"
#include "client/store/store.hpp"

namespace nimbora::dashboard {

// The dashboard over the local store, for the company of the request's session.
class LocalDashboardService final : public DashboardService {
 public:
  explicit LocalDashboardService(store::Store& store) : store_(store) {}
  Summary summary(core::Context& ctx) override;
  std::vector<Insight> insights(core::Context& ctx) override;
  std::vector<Debtor> debtors(core::Context& ctx, std::size_t limit) override;

 private:
  store::Store& store_;
};

}  // namespace nimbora::dashboard
