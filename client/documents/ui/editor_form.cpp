/*
 * Turns the editor's posted fields into a DocumentInput, checks it through the documents' issue
 * rules with one message per field, and maps inputs to and from what the service and the page
 * expect. readEditorForm leaves unreadable numbers as NaN. validateForm then names them in a
 * FieldErrors, which keeps the first message of each field, and draftErrorMessage or
 * issueErrorMessage picks the one message shown. formToInput tidies the input before saving, and
 * the date helpers convert yyyy-mm-dd text to day counts and back for the editor's hints and
 * default due date.
 */
#include "client/documents/ui/editor_form.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/text.hpp"
#include "client/documents/issue_rules.hpp"
#include "client/documents/rules.hpp"

namespace nimbora::documents::ui {

using documents::DocumentInput;
using documents::DocumentLine;
using documents::DocumentType;

const std::vector<CurrencyOption> currencyOptions = {
    {"AOA", "AOA · Kwanza", 1}, {"USD", "USD · Dólar", 835}, {"EUR", "EUR · Euro", 905}};

double defaultExchangeRate(std::string_view currency) {
  for (const auto& c : currencyOptions)
    if (c.code == currency) return c.defaultRate;
  return 1;
}

namespace {

struct Ymd {
  int y, m, d;
};

// isIsoDate checks the shape first, so the fixed offsets 0, 5 and 8 read the year, month and day
// of yyyy-mm-dd.
std::optional<Ymd> parseDate(std::string_view s) {
  if (!documents::isIsoDate(s)) return std::nullopt;
  return Ymd{std::atoi(std::string(s.substr(0, 4)).c_str()), std::atoi(std::string(s.substr(5, 2)).c_str()),
             std::atoi(std::string(s.substr(8, 2)).c_str())};
}

// Inverse of daysFromCivil (Howard Hinnant's algorithm).
Ymd civilFromDays(long long z) {
  // Shifts day 0 to the start of March of year 0, so each computed year runs from March to
  // February and a leap day comes last.
  z += 719468;
  // Floor division into 400-year eras of 146097 days, so counts before the epoch also land in the
  // right era.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next calendar year. Example: z = 0 gives era 4, doe 135080,
  // yoe 369, doy 306, mp 10, so month 1, day 1 and year 1969 + 1 = 1970.
  return Ymd{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// Pads single digits to two places, e.g. 7 as "07", for the month and day.
std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// An absent or blank field takes the caller's fallback; text that does not parse becomes NaN, so
// the checks can flag it.
double number(const web::Params& form, const std::string& name, double absent) {
  auto it = form.find(name);
  if (it == form.end()) return absent;
  if (core::isBlank(it->second)) return absent;
  return core::parseNumber(it->second).value_or(std::numeric_limits<double>::quiet_NaN());
}

std::string textOf(const web::Params& form, const std::string& name) {
  auto it = form.find(name);
  return it == form.end() ? std::string() : it->second;
}

std::optional<std::string> optionalText(const web::Params& form, const std::string& name) {
  // Trimmed text, or nullopt when nothing is left after trimming.
  std::string v = core::jsTrim(textOf(form, name));
  if (v.empty()) return std::nullopt;
  return v;
}

// Line fields are posted as "l.{id}.{field}", so the prefix alone tells them from document fields.
bool isLineField(std::string_view field) { return field.starts_with("l."); }

}  // namespace

int workingDaysBetween(std::string_view a, std::string_view b) {
  const auto da = parseDate(a), db = parseDate(b);
  // Either side not being a date gives 0.
  if (!da || !db) return 0;
  const long long from = core::daysFromCivil(da->y, da->m, da->d);
  const long long to = core::daysFromCivil(db->y, db->m, db->d);
  int count = 0;
  // Counts from the day after a through b, so equal dates or b before a give 0. For example, a
  // Friday to the next Monday counts only the Monday, which gives 1.
  for (long long d = from + 1; d <= to; ++d) {
    // 1970-01-01 was a Thursday: weekday 0 = Thursday, so Saturday is 2 and Sunday 3.
    const long long w = ((d % 7) + 7) % 7;
    if (w != 2 && w != 3) ++count;
  }
  return count;
}

std::string addDays(std::string_view isoDate, int days) {
  const auto d = parseDate(isoDate);
  // Text that is not a date comes back as it was.
  if (!d) return std::string(isoDate);
  // Day counts make month and year rollover exact: the 15th of a 31-day month plus 30 gives the
  // 14th of the next month.
  const Ymd r = civilFromDays(core::daysFromCivil(d->y, d->m, d->d) + days);
  return std::to_string(r.y) + "-" + two(r.m) + "-" + two(r.d);
}

EditorForm readEditorForm(const web::Params& form) {
  EditorForm out;
  DocumentInput& in = out.input;
  const std::string id = core::jsTrim(textOf(form, "id"));
  // A blank id leaves the input without one.
  if (!id.empty()) in.id = id;
  const auto type = documents::documentTypeFromCode(textOf(form, "type"));
  // An unknown type code is refused before anything else is read.
  if (!type) throw core::AppError("Tipo de documento inválido.", "validation");
  in.type = *type;
  in.series = core::jsTrim(textOf(form, "series"));
  in.customerId = core::jsTrim(textOf(form, "customerId"));
  out.openedCustomerId = core::jsTrim(textOf(form, "openedCustomerId"));
  in.issueDate = core::jsTrim(textOf(form, "issueDate"));
  in.dueDate = core::jsTrim(textOf(form, "dueDate"));
  in.currency = core::jsTrim(textOf(form, "currency"));
  // A blank currency counts as AOA, whose rate defaults to 1; any other currency without a rate
  // stays NaN for the checks.
  if (in.currency.empty()) in.currency = "AOA";
  in.exchangeRate = number(form, "exchangeRate", in.currency == "AOA" ? 1 : std::numeric_limits<double>::quiet_NaN());
  in.globalDiscountPct = number(form, "globalDiscountPct", 0);
  in.withholdingRate = number(form, "withholdingRate", 0);
  in.withholdingType = optionalText(form, "withholdingType");
  const double captivation = number(form, "vatWithholdingPct", 0);
  // Only a non-zero captivation is set, so 0 or a blank field leaves it absent; a NaN reading
  // differs from 0 and is kept for the checks.
  if (!(captivation == 0)) in.vatWithholdingPct = captivation;
  in.notes = optionalText(form, "notes");
  in.paymentMethod = optionalText(form, "paymentMethod");
  in.relatedTo = optionalText(form, "relatedTo");
  in.corrects = optionalText(form, "corrects");
  // The page posts this key under the name chave.
  in.issueKey = optionalText(form, "chave");

  // Each value of the repeated line field gives one line, in the order equal_range yields them;
  // blank ids are skipped.
  auto [first, last] = form.equal_range("line");
  for (auto it = first; it != last; ++it) {
    const std::string lineId = core::jsTrim(it->second);
    if (lineId.empty()) continue;
    const std::string p = "l." + lineId + ".";
    DocumentLine line;
    line.id = lineId;
    line.itemId = optionalText(form, p + "itemId");
    line.code = optionalText(form, p + "code");
    if (auto kind = optionalText(form, p + "kind")) line.kind = documents::lineKindFromCode(*kind);
    if (auto extra = optionalText(form, p + "extraTaxes")) {
      // The page hands back what the server gave it when the item was picked; anything unreadable
      // is dropped rather than guessed.
      const auto parsed = nlohmann::json::parse(*extra, nullptr, false);
      // With exceptions off, bad JSON parses to a discarded value that is not an array, so the
      // line keeps no extra taxes. An array without objects sets an empty list, which formToInput
      // later drops.
      if (parsed.is_array() && !parsed.empty()) {
        std::vector<documents::ExtraTax> taxes;
        for (const auto& t : parsed)
          if (t.is_object()) taxes.push_back(documents::extraTaxFromJson(t));
        line.extraTaxes = std::move(taxes);
      }
    }
    line.description = textOf(form, p + "description");
    // Quantity, price and rate default to NaN when absent, so a missing value is flagged instead
    // of read as 0; the discount defaults to 0.
    line.quantity = number(form, p + "quantity", std::numeric_limits<double>::quiet_NaN());
    line.unit = core::jsTrim(textOf(form, p + "unit"));
    line.unitPrice = number(form, p + "unitPrice", std::numeric_limits<double>::quiet_NaN());
    line.discountPct = number(form, p + "discountPct", 0);
    line.taxRate = number(form, p + "taxRate", std::numeric_limits<double>::quiet_NaN());
    line.exemptionCode = optionalText(form, p + "exemptionCode");
    in.lines.push_back(std::move(line));
  }
  return out;
}

void FieldErrors::add(std::string field, std::string message) {
  // A field keeps its first message, and any later message for it is ignored.
  if (find(field)) return;
  items.emplace_back(std::move(field), std::move(message));
}

const std::string* FieldErrors::find(std::string_view field) const {
  for (const auto& [f, m] : items)
    if (f == field) return &m;
  return nullptr;
}

bool FieldErrors::anyLine() const {
  // True when any message sits on a line field named l.{id}.….
  for (const auto& [f, m] : items)
    if (isLineField(f)) return true;
  return false;
}

FieldErrors validateForm(const DocumentInput& in, Schema schema, std::string_view angolaToday) {
  documents::IssueFacts facts;
  // issuing switches issueProblems to the issue rules; draft checks leave it false.
  facts.issuing = schema == Schema::issue;
  FieldErrors e;
  for (auto& problem : documents::issueProblems(in, facts, std::string(angolaToday))) {
    e.add(std::move(problem.field), std::move(problem.message));
  }
  return e;
}

std::string draftErrorMessage(const FieldErrors& errors) {
  // The document-level fields are tried in this order, then a generic line message, then a generic
  // message for everything else.
  for (const char* field : {"customerId", "issueDate", "relatedTo", "notes", "paymentMethod", "lines"})
    if (const auto* m = errors.find(field)) return *m;
  if (errors.anyLine()) return "Reveja as linhas do documento.";
  return "Reveja os campos assinalados.";
}

std::string issueErrorMessage(const FieldErrors& errors) {
  // Issuing names the customer and the lines list first, then any line field, then the first
  // message in check order.
  if (const auto* m = errors.find("customerId")) return *m;
  if (const auto* m = errors.find("lines")) return *m;
  if (errors.anyLine()) return "Reveja as linhas do documento.";
  if (!errors.empty()) return errors.items.front().second;
  return "Reveja os campos assinalados antes de emitir.";
}

DocumentInput formToInput(const DocumentInput& form) {
  DocumentInput in = form;
  for (auto& line : in.lines) {
    line.description = core::jsTrim(line.description);
    // Any non-zero rate, NaN included, drops the exemption code.
    if (line.taxRate != 0) line.exemptionCode.reset();
    // An empty extra-tax list becomes absent.
    if (line.extraTaxes && line.extraTaxes->empty()) line.extraTaxes.reset();
  }
  // Only types paid on issue keep a payment method.
  if (!documents::paidOnIssueTypes.contains(in.type)) in.paymentMethod.reset();
  // Withholding at 0, below 0 or NaN drops its type; a positive rate without a type gets II.
  if (!(in.withholdingRate > 0)) in.withholdingType.reset();
  else if (!in.withholdingType) in.withholdingType = "II";
  // A captivation of 0 is sent as absent.
  if (in.vatWithholdingPct && *in.vatWithholdingPct == 0) in.vatWithholdingPct.reset();
  return in;
}

DocumentInput documentToForm(const documents::Document& doc) {
  DocumentInput in;
  in.id = doc.id;
  in.type = doc.type;
  in.series = doc.series;
  in.customerId = doc.customerId;
  in.issueDate = doc.issueDate;
  in.dueDate = doc.dueDate;
  in.currency = doc.currency;
  in.exchangeRate = doc.exchangeRate;
  in.globalDiscountPct = doc.globalDiscountPct;
  in.withholdingRate = doc.withholdingRate;
  in.withholdingType = doc.withholdingType;
  // An absent captivation becomes 0, the value of the selector's "Sem cativação" option.
  in.vatWithholdingPct = doc.vatWithholdingPct.value_or(0);
  in.notes = doc.notes;
  in.paymentMethod = doc.paymentMethod;
  in.relatedTo = doc.relatedTo;
  in.corrects = doc.correctsId;
  in.lines = doc.lines;
  for (auto& line : in.lines)
    if (!line.exemptionCode) line.exemptionCode = std::string();
  return in;
}

}  // namespace nimbora::documents::ui
