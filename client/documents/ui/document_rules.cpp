/*
 * Holds the decisions behind the document screens that need no storage: the issued test, the open
 * and withheld amounts, and the actions a document offers given two permissions. It also computes
 * a filter preset's date range, the CSV export rows and the AGT waiting count. Each works only on
 * the documents and strings passed in.
 */
#include "client/documents/ui/document_rules.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "client/core/text.hpp"

#include "client/documents/engine.hpp"
#include "client/documents/rules.hpp"

namespace nimbora::documents::ui {

using namespace documents;

bool isIssued(const Document& doc) {
  return doc.status != DocumentStatus::draft && doc.status != DocumentStatus::void_;
}

// An overpayment shows as zero, not as a negative: total 100 and paid 120 gives 0.
double outstandingOf(const Document& doc) { return std::max(0.0, roundMoney(doc.total - doc.paid)); }

double withheldOf(const Document& doc) {
  const auto entries = withholdingsOf(doc);
  return sumAmounts(entries);
}

DocumentActions documentActions(const Document& doc, bool canCreate, bool canVoid) {
  DocumentActions a;
  if (doc.status == DocumentStatus::draft) {
    a.editDraft = canCreate;
    a.deleteDraft = canCreate;
    return a;
  }
  const bool issued = isIssued(doc);
  a.print = true;
  a.send = true;
  a.jsonLd = true;
  // A receipt needs an issued payable type that still has money open, so a fully paid invoice
  // offers none.
  a.receipt = issued && payableTypes.contains(doc.type) && outstandingOf(doc) > 0 && canCreate;
  a.creditNote = issued && canCreate && revenueTypes.contains(doc.type);
  // Follows creditNote, except that a debit note cannot get another debit note.
  a.debitNote = a.creditNote && doc.type != DocumentType::ND;
  a.recurring = issued && (doc.type == DocumentType::FT || doc.type == DocumentType::FR) && canVoid;
  a.convert = issued && proformaTypes.contains(doc.type) && canCreate;
  a.voidDocument = issued && canVoid;
  a.correct = doc.agtStatus == AgtStatus::error && doc.status != DocumentStatus::void_ && canCreate;
  return a;
}

// ---- Period ----

const std::array<PeriodPreset, 6> periodPresets{{
    {"all", "Todo o período"},
    {"month", "Este mês"},
    {"last-month", "Mês anterior"},
    {"quarter", "Este trimestre"},
    {"year", "Este ano"},
    {"custom", "Intervalo personalizado"},
}};

namespace {

int daysIn(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2024 gives 29, 1900 gives 28, 2000 gives 29. month must be from 1 to 12.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

std::string ymd(int y, int m, int d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

DateRange months(int y, int firstMonth, int lastMonth) {
  return {ymd(y, firstMonth, 1), ymd(y, lastMonth, daysIn(y, lastMonth))};
}

std::optional<std::string> dateOrNone(std::string_view text) {
  if (!isIsoDate(text)) return std::nullopt;
  return std::string(text);
}

}  // namespace

DateRange periodRange(std::string_view preset, std::string_view today, std::string_view customFrom,
                      std::string_view customTo) {
  if (preset == "custom") return {dateOrNone(customFrom), dateOrNone(customTo)};
  // Year and month come from fixed offsets (characters 0–3 and 5–6), which holds only once today
  // is a valid ISO date.
  if (!isIsoDate(today)) return {};
  int y = 0, m = 0;
  std::from_chars(today.data(), today.data() + 4, y);
  std::from_chars(today.data() + 5, today.data() + 7, m);
  if (preset == "month") return months(y, m, m);
  // January's previous month wraps to December of the year before: 2025-01-10 gives 2024-12-01 to
  // 2024-12-31.
  if (preset == "last-month") return m == 1 ? months(y - 1, 12, 12) : months(y, m - 1, m - 1);
  if (preset == "quarter") {
    // Month 8 gives (7 / 3) * 3 + 1 = 7, so the quarter runs from July 1 to September 30.
    const int first = (m - 1) / 3 * 3 + 1;
    return months(y, first, first + 2);
  }
  if (preset == "year") return months(y, 1, 12);
  // "all" and any unknown preset give a range with neither bound.
  return {};
}

// ---- Bulk ----

std::vector<core::CsvRow> documentCsvRows(const std::vector<Document>& docs) {
  std::vector<core::CsvRow> rows;
  rows.reserve(docs.size() + 1);
  rows.push_back({"Número", "Tipo", "Cliente", "NIF", "Emissão", "Vencimento", "Total", "Moeda", "Estado"});
  for (const auto& d : docs) {
    char total[64];
    // Totals are rounded to cents and written with two decimals whatever the currency. The
    // currency goes in its own column.
    std::snprintf(total, sizeof total, "%.2f", roundMoney(d.total));
    rows.push_back({d.fullNumber, std::string(codeOf(d.type)), d.customerName, d.customerNif.value_or(""),
                    d.issueDate, d.dueDate, total, d.currency, std::string(statusCode(d.status))});
  }
  return rows;
}

long agtWaitingCount(const std::vector<Document>& docs) {
  return static_cast<long>(std::count_if(docs.begin(), docs.end(), [](const Document& d) {
    return d.agtStatus == AgtStatus::pending || d.agtStatus == AgtStatus::error;
  }));
}

}  // namespace nimbora::documents::ui
