// The schedule arithmetic and the checks of a recurrence.
#include <chrono>
#include <cstdio>

#include "client/core/app_error.hpp"
#include "client/core/text.hpp"
#include "client/documents/engine.hpp"
#include "client/documents/rules.hpp"
#include "client/recurring/recurring.hpp"

namespace nimbora::recurring {

namespace {

namespace chr = std::chrono;

// Reads fixed positions of ISO yyyy-mm-dd text: the year from characters 0 to 3, the month from 5
// to 6 and the day from 8 to 9. Positions past the end of the text add nothing.
chr::year_month_day parse(std::string_view iso) {
  auto num = [&](std::size_t at, std::size_t len) {
    int v = 0;
    for (std::size_t i = at; i < at + len && i < iso.size(); ++i) v = v * 10 + (iso[i] - '0');
    return v;
  };
  return {chr::year(num(0, 4)), chr::month(static_cast<unsigned>(num(5, 2))), chr::day(static_cast<unsigned>(num(8, 2)))};
}

// Zero-pads to yyyy-mm-dd, so the results compare as text in date order. `nextAfter` and
// `firstIssueDate` rely on this.
std::string format(chr::year_month_day d) {
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return out;
}

// Every broken rule leaves through this throw with the validation code, so `checkSettings` stops
// at the first rule that fails.
void invalid(const char* message) { throw core::AppError(message, core::codes::validation); }

// The first `max` characters (code points) of UTF-8 text.
std::string cut(const std::string& text, std::size_t max) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Counts only lead bytes, those not of the form 10xxxxxx. When the code point after the first
    // `max` starts, the text before it is returned. Example: max 2 on "abc" gives "ab". Text of at
    // most `max` code points comes back whole.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == max) return text.substr(0, i);
  }
  return text;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// The usual periods have fixed wording. Any other count gets the general form, so 4 gives "De 4 em
// 4 meses".
std::string frequencyLabel(int everyMonths) {
  switch (everyMonths) {
    case 1: return "Todos os meses";
    case 2: return "De 2 em 2 meses";
    case 3: return "Todos os trimestres";
    case 6: return "Todos os semestres";
    case 12: return "Todos os anos";
    default: return "De " + std::to_string(everyMonths) + " em " + std::to_string(everyMonths) + " meses";
  }
}

// Adds whole months to the year_month, so the year rolls over: 2024-11 plus 3 months is 2025-02.
// Then it places the day: `dayOfMonth` when positive, otherwise the source date's day, cut down to
// the month's last day.
std::string addMonths(std::string_view isoDate, int months, int dayOfMonth) {
  const auto d = parse(isoDate);
  const chr::year_month ym = chr::year_month(d.year(), d.month()) + chr::months(months);
  const chr::day last = chr::year_month_day_last(ym.year(), chr::month_day_last(ym.month())).day();
  const chr::day wanted = dayOfMonth > 0 ? chr::day(static_cast<unsigned>(dayOfMonth)) : d.day();
  // Example: 2024-01-31 plus 1 month with `dayOfMonth` 31 gives 2024-02-29. The next step from
  // 2024-02-29 with 31 gives 2024-03-31, which is why the wanted day is passed apart from the
  // date.
  return format({ym.year(), ym.month(), wanted > last ? last : wanted});
}

int dayOfMonth(std::string_view isoDate) { return static_cast<int>(static_cast<unsigned>(parse(isoDate).day())); }

// Goes through `sys_days` so that month and year ends roll over: 2024-02-28 plus 2 days is
// 2024-03-01.
std::string addDays(std::string_view isoDate, int days) {
  return format(chr::year_month_day(chr::sys_days(parse(isoDate)) + chr::days(days)));
}

// The result is signed: it is negative when `to` comes before `from`.
long long daysBetween(std::string_view from, std::string_view to) {
  return (chr::sys_days(parse(to)) - chr::sys_days(parse(from))).count();
}

std::string nextAfter(std::string_view nextDate, int everyMonths, int dayOfMonth, std::string_view today) {
  // Steps the schedule until it is strictly after today, so a date equal to today also moves on.
  // Example, every month: 2024-01-15 with today 2024-03-15 goes to 2024-02-15, then 2024-03-15,
  // then 2024-04-15. A count of zero or less returns `nextDate` unchanged.
  std::string next(nextDate);
  while (next <= today && everyMonths > 0) next = addMonths(next, everyMonths, dayOfMonth);
  return next;
}

// A source date not in ISO form gives today. Otherwise the day is capped at 28 so that it exists
// in every month, and the date moves one month at a time until it is no longer before today.
// Example: source 2024-01-31 with today 2024-04-10 gives 2024-01-28, then 2024-02-28, 2024-03-28
// and 2024-04-28.
std::string firstIssueDate(std::string_view sourceIssueDate, std::string_view today) {
  if (!documents::isIsoDate(sourceIssueDate)) return std::string(today);
  auto d = parse(sourceIssueDate);
  if (d.day() > chr::day(28)) d = {d.year(), d.month(), chr::day(28)};
  std::string first = addMonths(format(d), 1);
  while (first < today) first = addMonths(first, 1);
  return first;
}

void checkSettings(const RecurrenceSettings& s, std::string_view angolaToday, bool creating,
                   std::optional<documents::DocumentType> sourceType) {
  if (core::isBlank(s.name)) invalid("Dê um nome à recorrência (por exemplo «Avença mensal»).");
  if (!documents::isIsoDate(s.nextDate)) invalid("Indique a data da próxima emissão.");
  if (creating && std::string_view(s.nextDate) < angolaToday) invalid("A primeira emissão não pode ser no passado.");
  const bool hasEnd = s.endDate && !s.endDate->empty();
  if (hasEnd && !documents::isIsoDate(*s.endDate)) invalid("A data de fim não é válida.");
  // An end date before the next issue is refused only while the recurrence is active, so a stopped
  // one can keep an end date that has already passed.
  if (s.active && hasEnd && *s.endDate < s.nextDate) invalid("A data de fim tem de ser depois da próxima emissão.");
  // A missing `sourceType` equals neither code, so creating without a source document fails here.
  if (creating && sourceType != documents::DocumentType::FT && sourceType != documents::DocumentType::FR) {
    invalid("Só faturas (FT) e faturas-recibo (FR) podem ser recorrentes.");
  }
  bool known = false;
  // The frequency must equal one of the entries in `kFrequencies`.
  for (int f : kFrequencies) known = known || f == s.everyMonths;
  if (!known) invalid("Escolha uma frequência da lista.");
  // The address is checked only when it would be used, which needs both sending and automatic
  // issue.
  if (s.sendEmail && s.autoIssue) {
    const std::string to = core::jsTrim(s.emailTo.value_or(""));
    const auto at = to.find('@');
    // Some characters, "@", some characters, a dot, some characters; no space, no second "@".
    bool ok = at != std::string::npos && at > 0 && to.find('@', at + 1) == std::string::npos;
    for (char c : to) ok = ok && static_cast<unsigned char>(c) > ' ';
    bool dot = false;
    for (std::size_t i = at + 2; ok && i + 1 < to.size(); ++i) dot = dot || to[i] == '.';
    ok = ok && dot;
    if (!ok) invalid("Indique um email válido do cliente.");
  }
}

// Prepares settings for storage: the name is trimmed and cut to 120 code points, the payment days
// are clamped to 0 to 365, and an empty end date is removed. The email is kept, trimmed and
// lowercased, only when it will be sent. Otherwise it is dropped, and sending stays on only
// together with automatic issue.
RecurrenceSettings storedSettings(RecurrenceSettings s) {
  s.name = cut(core::jsTrim(s.name), 120);
  s.dueDays = std::clamp(s.dueDays, 0, 365);
  if (s.endDate && s.endDate->empty()) s.endDate.reset();
  if (s.sendEmail && s.autoIssue && s.emailTo) {
    s.emailTo = lower(core::jsTrim(*s.emailTo));
  } else {
    s.sendEmail = s.sendEmail && s.autoIssue;
    s.emailTo.reset();
  }
  return s;
}

// Copies the document as the template. Line ids are renumbered 1, 2, 3 and so on in source order,
// an empty series is not copied, and a missing withholding type or VAT withholding becomes "II" or
// 0.
Recurrence templateOf(const documents::Document& source) {
  Recurrence r;
  r.customerId = source.customerId;
  r.customerName = source.customerName;
  r.docType = source.type;
  if (!source.series.empty()) r.series = source.series;
  for (std::size_t i = 0; i < source.lines.size(); ++i) {
    auto line = source.lines[i];
    line.id = std::to_string(i + 1);
    r.lines.push_back(std::move(line));
  }
  r.globalDiscountPct = source.globalDiscountPct;
  r.withholdingRate = source.withholdingRate;
  r.withholdingType = source.withholdingType.value_or("II");
  r.vatWithholdingPct = source.vatWithholdingPct.value_or(0);
  r.currency = source.currency;
  r.notes = source.notes;
  r.paymentMethod = source.paymentMethod;
  return r;
}

// Each run is issued with today's date and a due date `dueDays` later. The withholding type and
// the VAT withholding are passed only when their values are non-zero, so a template without
// withholding sends neither.
documents::DocumentInput runInput(const Recurrence& r, std::string_view today) {
  documents::DocumentInput in;
  in.type = r.docType;
  in.series = r.series.value_or("");
  in.customerId = r.customerId;
  in.issueDate = std::string(today);
  in.dueDate = addDays(today, r.settings.dueDays);
  in.currency = r.currency;
  in.lines = r.lines;
  in.globalDiscountPct = r.globalDiscountPct;
  in.withholdingRate = r.withholdingRate;
  if (r.withholdingRate > 0) in.withholdingType = r.withholdingType;
  if (r.vatWithholdingPct != 0) in.vatWithholdingPct = r.vatWithholdingPct;
  in.notes = r.notes;
  in.paymentMethod = r.paymentMethod;
  return in;
}

// The template's total, computed with rounding mode up. This is the amount the list shows for each
// recurrence.
double runTotal(const Recurrence& r) {
  return documents::computeTotals(r.lines, r.globalDiscountPct, r.withholdingRate, documents::RoundingMode::up,
                                  r.vatWithholdingPct)
      .total;
}

// The dashes of the period are dropped: id "abc" with period "2024-05-01" gives
// "rec-abc-20240501".
std::string runKey(const Recurrence& r, std::string_view period) {
  std::string key = "rec-" + r.id + "-";
  for (char c : period)
    if (c != '-') key += c;
  return key;
}

}  // namespace nimbora::recurring
