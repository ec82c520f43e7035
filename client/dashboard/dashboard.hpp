#pragma once
// The dashboard: the month's figures, receivables, charts and lists of the start page, and the
// sales insights ("Atenção"). Every amount is in kwanza (documents in another currency at their
// exchange rate) and every figure is an aggregate the store computes; nothing here loads a
// company's whole document list.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/context.hpp"
#include "client/documents/document.hpp"

namespace nimbora::dashboard {

struct DayTotal {
  std::string date;   // ISO date
  std::string label;  // "05/03"
  double total = 0;   // whole kwanza
};

struct MethodTotal {
  std::string method;
  double total = 0;
  double share = 0;  // percent of all methods
};

struct ProductTotal {
  std::string name;
  double quantity = 0;
  double total = 0;
};

struct MonthTotal {
  std::string key;    // "2026-03"
  std::string label;  // "mar", "jan 27"
  double total = 0;   // whole kwanza
};

struct CustomerTotal {
  std::string id;
  std::string name;
  double total = 0;
  double share = 0;  // percent of all customers' totals
};

struct Summary {
  double monthRevenue = 0;
  double previousMonthRevenue = 0;
  double lifetimeRevenue = 0;
  long long invoicesThisMonth = 0;
  long long frThisMonth = 0;
  double averageTicket = 0;
  double receivable = 0;
  long long receivableCount = 0;
  double overdue = 0;
  long long overdueCount = 0;
  double vatDue = 0;
  std::vector<DayTotal> daily;           // 14 days, oldest first
  std::vector<MethodTotal> methods;      // by total, largest first
  std::vector<documents::Document> recentTransactions;  // at most 5
  std::vector<ProductTotal> topProducts;  // at most 5
  long long itemsCount = 0;
  std::vector<MonthTotal> sales;         // 12 months, oldest first
  std::vector<documents::Document> latest;  // at most 8
  std::vector<CustomerTotal> topCustomers;  // at most 5
  // The set-up checklist's second step: an invoice of any kind that is not a draft.
  bool hasIssuedInvoice = false;
};

// A customer's open amount on documents paid by receipt, and the part past its due date.
struct Debtor {
  std::string id;
  std::string name;
  double owed = 0;
  double overdue = 0;
};

enum class Severity { danger, warning, info };
std::string_view severityCode(Severity s);

struct Insight {
  std::string kind;  // overdue, duplicate, low_price, credit_limit, low_stock, agt_error, old_drafts
  Severity severity = Severity::info;
  long long count = 0;
  std::string path;
  std::string title;
  std::string detail;
  std::vector<std::string> refs;
};

class DashboardService {
 public:
  virtual ~DashboardService() = default;
  virtual Summary summary(core::Context& ctx) = 0;
  virtual std::vector<Insight> insights(core::Context& ctx) = 0;
  // Those who owe the most, largest first.
  virtual std::vector<Debtor> debtors(core::Context& ctx, std::size_t limit) = 0;
};

// ---- Pure rules ----

// The ISO date `days` days after (before, when negative) `iso`.
std::string addDays(std::string_view iso, int days);
// "2026-03" of "2026-03-05"; the key `months` months after `key` (before when negative).
std::string monthKeyOf(std::string_view isoDate);
std::string addMonths(std::string_view key, int months);
// "mar"; with the year "jan 27".
std::string monthLabel(std::string_view key, bool withYear);
// The 12 months ending with the one of `today`, oldest first, labelled (January and the first
// carry the year), totals 0.
std::vector<MonthTotal> twelveMonths(std::string_view today);
// The 14 days ending with `today`, oldest first, labelled day/month, totals 0.
std::vector<DayTotal> fourteenDays(std::string_view today);
// The month-on-month change in percent, rounded to one decimal; none when the previous month is 0.
std::optional<double> monthChange(double current, double previous);
// "+12,5% face ao mês anterior", or "De sempre: {money}" when the previous month is 0.
std::string revenueNote(const Summary& s);
// Shares in percent of a sum (a sum of 0 counts as 1).
double shareOf(double value, double sum);
// The middle value; the mean of the two middle ones for an even count; 0 when empty.
double median(std::vector<double> values);
// "1 fatura" / "3 faturas".
std::string plural(long long n, std::string_view singular, std::string_view pluralForm);
// "Janeiro de 2026" style heading text: "março de 2026".
std::string longMonthYear(std::string_view isoDate);

// The final consumer's tax number: never a duplicate-invoice finding.
inline constexpr std::string_view consumerNif = "999999999";

}  // namespace nimbora::dashboard
