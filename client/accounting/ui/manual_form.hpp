#pragma once
// The forms of the accounting screen: a manual entry of the miscellaneous journal and a new own
// account, each a panel that re-renders itself with the service's refusal.
#include <string>
#include <vector>

#include "client/accounting/accounting.hpp"
#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::accounting::ui {

struct ManualLineState {
  std::string account, debit, credit;
};

struct ManualState {
  std::string date, description, reference;
  std::vector<ManualLineState> lines{2};
  std::string error;
};

struct AccountState {
  std::string parent, code, name;
  std::string error;
};

web::html::Node manualPanel(shell::RequestContext& ctx, const ManualState& s, const std::vector<ChartAccount>& chart,
                            int year);
web::html::Node accountPanel(shell::RequestContext& ctx, const AccountState& s, const std::vector<ChartAccount>& chart,
                             int year);

// The monthly VAT settlement and the income statement by month, as SVG with their data tables.
web::html::Node vatChart(const std::vector<VatMonth>& months, int year);
web::html::Node incomeByMonth(const std::vector<JournalEntry>& entries, int year);

}  // namespace nimbora::accounting::ui
