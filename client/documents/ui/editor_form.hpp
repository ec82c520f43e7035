#pragma once
// The document editor's form: what the page posts, read back into a document input; the draft
// and issue checks with their messages, each on its field; and the small date rules the editor
// shows as hints. Pure code: the caller passes today's dates.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/documents/document.hpp"
#include "client/web/http.hpp"

namespace nimbora::documents::ui {

using documents::paymentMethods;

struct CurrencyOption {
  std::string_view code;
  std::string_view label;  // "USD · Dólar"
  double defaultRate;      // kwanza per unit
};
extern const std::vector<CurrencyOption> currencyOptions;
// The default exchange rate of a currency: AOA 1, USD 835, EUR 905; 1 for anything else.
double defaultExchangeRate(std::string_view currency);

// Days d with a < d <= b that are neither Saturday nor Sunday; 0 when b is not after a or either
// is not a date.
int workingDaysBetween(std::string_view a, std::string_view b);
// yyyy-mm-dd plus `days`; the text unchanged when it is not a date.
std::string addDays(std::string_view isoDate, int days);

// The form as posted. Field names are the input's (type, series, customerId, …); the lines come
// as repeated `line` = line id, in order, with their fields under "l.{id}.{field}".
struct EditorForm {
  documents::DocumentInput input;
  // What the page only carries along: the customer the form was opened with.
  std::string openedCustomerId;
};

// Reads the posted fields. Numbers that do not read stay NaN so the checks can name them.
EditorForm readEditorForm(const web::Params& form);

// Field name (as posted: "customerId", "l.{id}.exemptionCode") to its message, in check order.
struct FieldErrors {
  std::vector<std::pair<std::string, std::string>> items;
  void add(std::string field, std::string message);
  bool empty() const { return items.empty(); }
  const std::string* find(std::string_view field) const;
  bool anyLine() const;
};

enum class Schema { draft, issue };
// The problems documents::issueProblems finds in the form as typed (the schema of the mode, plus
// the five issue rules when issuing), the first of each field. `angolaToday` is the date in
// Angola (no future issue dates).
FieldErrors validateForm(const documents::DocumentInput& input, Schema schema, std::string_view angolaToday);

// The one message a failed save shows, by the editor's order of precedence.
std::string draftErrorMessage(const FieldErrors& errors);
std::string issueErrorMessage(const FieldErrors& errors);

// The input handed to the service: exemption codes only on rate-0 lines, the payment method only
// for types paid on issue, the due date blank where the type has none, no withholding type at 0.
documents::DocumentInput formToInput(const documents::DocumentInput& form);
// A draft opened again: `corrects` from the draft's `correctsId`, `vatWithholdingPct` 0 when
// absent, exemption codes as empty text.
documents::DocumentInput documentToForm(const documents::Document& doc);

}  // namespace nimbora::documents::ui
