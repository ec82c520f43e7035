#pragma once
// Recurring invoices: an issued FT or FR kept as a template (its customer, lines and amounts)
// with a schedule, issued again every 1, 2, 3, 6 or 12 months. A run issues through the
// documents service with the series rules, once per recurrence and period.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/context.hpp"
#include "client/documents/document.hpp"

namespace nimbora::recurring {

// What the dialog edits; on create, the template comes from the source document.
struct RecurrenceSettings {
  std::string name;
  int everyMonths = 1;
  std::string nextDate;                // YYYY-MM-DD: the next issue
  std::optional<std::string> endDate;  // no issue after it
  int dueDays = 0;
  bool autoIssue = true;  // false: each run leaves a draft
  bool sendEmail = false;
  std::optional<std::string> emailTo;
  bool active = true;
  bool operator==(const RecurrenceSettings&) const = default;
};

struct Recurrence {
  std::string id;
  std::string customerId;
  std::string customerName;
  documents::DocumentType docType = documents::DocumentType::FT;
  std::optional<std::string> series;
  std::vector<documents::DocumentLine> lines;
  double globalDiscountPct = 0;
  double withholdingRate = 0;
  double vatWithholdingPct = 0;
  std::string withholdingType = "II";
  std::string currency = "AOA";
  std::optional<std::string> notes;
  std::optional<std::string> paymentMethod;
  RecurrenceSettings settings;
  // The schedule's day of the month: the next date's day when it was set (create or edit).
  int dayOfMonth = 1;
  // The run record.
  int generated = 0;
  std::optional<std::string> lastRunAt;
  std::optional<std::string> lastDocumentId;
  std::optional<std::string> lastError;
  std::string createdAt;
  std::string createdBy;
};

// ---- Rules (pure: callers pass today) ----

inline constexpr int kFrequencies[] = {1, 2, 3, 6, 12};
// "Todos os meses", …; any other n: "De n em n meses".
std::string frequencyLabel(int everyMonths);
// The same day number n months later, or that month's last day when it is shorter. With
// `dayOfMonth` (1 to 31), that day instead of the date's own: a schedule on the 31st that went
// through 28 February comes back to 31 March.
std::string addMonths(std::string_view isoDate, int months, int dayOfMonth = 0);
int dayOfMonth(std::string_view isoDate);
std::string addDays(std::string_view isoDate, int days);
// Whole days from `from` to `to` (negative when `to` comes first).
long long daysBetween(std::string_view from, std::string_view to);
// The next date moved on by `everyMonths` (on the schedule's day of the month), repeatedly,
// until it is after `today`.
std::string nextAfter(std::string_view nextDate, int everyMonths, int dayOfMonth, std::string_view today);
// The first issue of a recurrence made from a document issued on `sourceIssueDate`: the same
// day number (at most 28) of the following month, a month later while that is before today.
std::string firstIssueDate(std::string_view sourceIssueDate, std::string_view today);
// The checks of create (`creating`, with the source document's type) and update, in order; the
// first failure as AppError (validation).
void checkSettings(const RecurrenceSettings& s, std::string_view angolaToday, bool creating,
                   std::optional<documents::DocumentType> sourceType);
// The settings as stored: name trimmed (at most 120 characters), due days within 0 to 365, the
// e-mail trimmed and lower case and none unless sending, no empty end date.
RecurrenceSettings storedSettings(RecurrenceSettings s);
// The template of a new recurrence from an issued FT or FR.
Recurrence templateOf(const documents::Document& source);
// What each run issues (or saves as a draft), dated `today`.
documents::DocumentInput runInput(const Recurrence& r, std::string_view today);
// The amount of one run, in the recurrence's currency.
double runTotal(const Recurrence& r);
// The key that makes a run of one recurrence and period issue once.
std::string runKey(const Recurrence& r, std::string_view period);

// ---- The service ----

class RecurringService {
 public:
  virtual ~RecurringService() = default;

  // The company's recurrences, newest first.
  virtual std::vector<Recurrence> list(core::Context& ctx) = 0;
  virtual Recurrence get(core::Context& ctx, const std::string& id) = 0;
  virtual Recurrence create(core::Context& ctx, const std::string& sourceDocumentId,
                            const RecurrenceSettings& settings) = 0;
  virtual Recurrence update(core::Context& ctx, const std::string& id, const RecurrenceSettings& settings) = 0;
  virtual void remove(core::Context& ctx, const std::string& id) = 0;
  // Issues the run of `period` (the recurrence's next date when none) and answers its
  // document's id. A period already run answers the document it produced: two requests for
  // the same period, at once or after a failure half-way, make one document.
  virtual std::string runNow(core::Context& ctx, const std::string& id,
                             const std::optional<std::string>& period = std::nullopt) = 0;
  // Runs every active recurrence of the company whose next date is today or before (Angola);
  // a failed run is kept as the recurrence's last error. The number of documents made.
  virtual int runDue(core::Context& ctx) = 0;
};

}  // namespace nimbora::recurring
