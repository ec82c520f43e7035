#pragma once
// The forms of the accounting screen: a manual entry of the miscellaneous journal and a new own
// account, each a dialog whose form re-renders itself with the service's refusal.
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

// A dialog of the page, opened when the page loads (the address asked for it) and closed by its
// header's button, Escape or a "Cancelar" marked data-dialog-close.
web::html::Node accDialog(const std::string& id, const std::string& titleText, web::html::Node body, bool alert);
web::html::Node manualPanel(shell::RequestContext& ctx, const ManualState& s, const std::vector<ChartAccount>& chart,
                            int year);
web::html::Node accountPanel(shell::RequestContext& ctx, const AccountState& s, const std::vector<ChartAccount>& chart,
                             int year);

// The monthly VAT settlement and the income statement by month, as SVG with their data tables.
web::html::Node vatChart(const std::vector<VatMonth>& months, int year);
web::html::Node incomeByMonth(const std::vector<MonthTotal>& months, int year);

}  // namespace nimbora::accounting::ui
