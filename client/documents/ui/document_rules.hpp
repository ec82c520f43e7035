#pragma once
// What the document page, the receipt screens and the hub decide without reading anything:
// which actions a document offers, the period presets of the hub's filter, the open amount,
// the CSV rows of an export and the count the AGT bulk action reports.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/csv.hpp"
#include "client/documents/document.hpp"

namespace nimbora::documents::ui {

// Neither draft nor void.
bool isIssued(const documents::Document& doc);
// max(0, total − paid), to cents.
double outstandingOf(const documents::Document& doc);
// What the customer keeps back (withholding and captivated VAT) on the whole document.
double withheldOf(const documents::Document& doc);

struct DocumentActions {
  bool editDraft = false;
  bool deleteDraft = false;
  bool receipt = false;
  bool print = false;
  bool send = false;
  bool creditNote = false;
  bool debitNote = false;
  bool recurring = false;
  bool convert = false;
  bool jsonLd = false;
  bool voidDocument = false;
  bool correct = false;  // "Corrigir e emitir de novo" of an AGT-rejected document
};
DocumentActions documentActions(const documents::Document& doc, bool canCreate, bool canVoid);

// ---- Period of the hub's filter ----

struct PeriodPreset {
  std::string_view value;
  std::string_view label;
};
extern const std::array<PeriodPreset, 6> periodPresets;

struct DateRange {
  std::optional<std::string> from;
  std::optional<std::string> to;
  bool operator==(const DateRange&) const = default;
};
// Calendar dates (yyyy-mm-dd) of a preset on `today`; `custom` takes the two dates given, each
// only when it is a real date. An unknown preset is `all`.
DateRange periodRange(std::string_view preset, std::string_view today, std::string_view customFrom = {},
                      std::string_view customTo = {});

// ---- Bulk actions ----

// Header and one row per document, as "Exportar CSV" writes documentos.csv.
std::vector<core::CsvRow> documentCsvRows(const std::vector<documents::Document>& docs);
// The documents still waiting for AGT or refused by it.
long agtWaitingCount(const std::vector<documents::Document>& docs);

// ---- Payment ----

// Receipts start at this one of the payment methods.
inline constexpr std::string_view defaultPaymentMethod = "Transferência bancária";

}  // namespace nimbora::documents::ui
