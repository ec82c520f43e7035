#pragma once
// The printed document: one page drawn from (company, paper data, language). The same
// page is the document view, the editor's live preview, the public page of a shared link, the
// template thumbnails and the point of sale's till slip.
//
// Use:
//   auto page = output::ui::documentPaper(*ctx.tenant(), output::toPaperData(doc), {
//       .deployment = &ctx.settings()});                      // the issued document
//   options.mode = output::PaperMode::preview;                 // editor's live preview
//   options.layout = output::PaperLayout::receipt80;           // till slip, whatever the company prints
//
// Everything the page shows is derived once, as texts and flags, by derivePaper (PaperValues);
// the HTML is only a layout of those values, so a native PDF writer can draw the same page
// from the same PaperValues without recomputing totals, labels, columns or texts.
//
// Stylesheet: client/assets/css/paper.css (linked on every page). The page uses the classes
// `dpaper` (root; modifiers `dpaper--a4`, `dpaper--receipt80`, `dpaper--<layout>`,
// `dpaper--th-<header style>`) and `dp-*` for its parts; the scaler `dp-scaler` and
// `dp-scaler__inner` (client/assets/js/paper.js keeps it scaled); `no-print` hides anything
// around the page when printing. Paper colours stay light in the dark theme.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/companies/company.hpp"
#include "client/core/settings.hpp"
#include "client/documents/document.hpp"
#include "client/documents/engine.hpp"
#include "client/documents/types.hpp"

namespace nimbora::output {

// ---- Print settings: the company's (client/companies/print_settings.hpp) ----

using companies::defaultPrintBlocks;
using companies::defaultPrintSettings;
using companies::layoutCode;
using companies::layoutFromCode;
using companies::PaperLayout;
using companies::paperLayouts;
using companies::PrintBlock;
using companies::printBlockLabel;
using companies::printBlockLabels;
using companies::PrintFields;
using companies::PrintSettings;

// ---- Paper data ----

struct PaperData {
  documents::DocumentType type = documents::DocumentType::FT;
  std::string fullNumber = "Rascunho";
  documents::DocumentStatus status = documents::DocumentStatus::draft;
  std::string issueDate;
  std::string customerName;
  std::optional<std::string> customerNif;
  std::vector<documents::DocumentLine> lines;
  double globalDiscountPct = 0;
  double withholdingRate = 0;
  std::optional<std::string> withholdingType;
  std::optional<double> vatWithholdingPct;
  std::optional<std::vector<documents::WithholdingEntry>> withholdings;
  std::string currency = "AOA";
  double exchangeRate = 1;
  std::optional<std::string> notes;
  std::optional<std::string> hash;
  std::optional<std::string> paymentMethod;  // carried, not printed
  bool contingency = false;
  bool simulated = false;
  std::optional<std::string> issuedAt;
  std::optional<std::string> dueDate;          // only for the types with a meaningful due date
  std::optional<std::string> customerAddress;  // given by the caller
  std::optional<std::string> relatedNumber;    // given by the caller
  bool reprint = false;                        // print count above 0
  bool preview = false;                        // the editor's live preview of an unsaved document
};

struct PaperExtras {
  std::optional<std::string> customerAddress;  // address and city, non-empty parts joined by ", "
  std::optional<std::string> relatedNumber;
};
PaperData toPaperData(const documents::Document& doc, const PaperExtras& extras = {});
// "address, city" of a customer, blank parts left out; none when both are blank.
std::optional<std::string> joinAddress(std::string_view address, std::string_view city);

// ---- Rendering ----

enum class PaperMode : std::uint8_t {
  normal,   // as the data says (a saved draft gets the stamp "Rascunho", a void one "Anulado")
  preview,  // the editor's live preview: data.preview is taken as true
};

struct PaperOptions {
  std::optional<documents::Language> language;  // none: the company's documentLanguage
  std::optional<PaperLayout> layout;            // none: the company's print layout
  std::optional<PrintSettings> print;           // none: the company's print settings
  PaperMode mode = PaperMode::normal;
  // agtLookupUrl and the software identification of the foot line. Null: the program's
  // defaults (AGT's lookup page, no build stamp). An empty lookup address draws no QR code.
  const core::Deployment* deployment = nullptr;
  bool scaled = true;  // wrapped in paperScaler (page kept at its width, scaled down to fit)
};


// ---- Values derived once per page (shared by the HTML and a native PDF writer) ----

enum class HeaderStyle : std::uint8_t { lines, filled, band, minimal };
std::string_view headerStyleCode(HeaderStyle style);

struct PaperColors {
  std::string brand;      // the page colour, "#rrggbb"
  std::string soft;       // 12 % of it over white
  std::string onBrand;    // white or #1b2430, the better contrast on brand
  std::string brandText;  // brand darkened until 4.5:1 on white
};
// The page colour (the print accent, else the brand's primary; an invalid one falls back to the
// default) and what is drawn on it and with it. Every drawing of the page, the settings' sample
// invoice included, takes its colours from here.
PaperColors paperColors(const companies::Company& company, const std::optional<std::string>& printAccent);
inline PaperColors paperColors(const companies::Company& company) { return paperColors(company, company.print.accent); }

struct LabelValue {
  std::string label;
  std::string value;
};

struct PaperLineRow {
  std::string code;         // "001"
  std::string description;  // "—" when empty
  std::string note;         // exemption code under the description, or empty
  std::string quantity, unit, price, discount, vat, total;
};

struct VatRow {
  std::string rate;  // "14%", "0% (M00)"
  std::string base, tax;
  double rateValue = 0;  // the till slip prints "IVA {rate}"
};

enum class TotalKind : std::uint8_t { plain, emphasised, words, withholding, payable, kwanza };
struct TotalRow {
  std::string label;
  std::string value;  // empty for the amount in words
  TotalKind kind = TotalKind::plain;
};

enum class Watermark : std::uint8_t { none, preview, draft, voided };

struct PaperValues {
  documents::Language language = documents::Language::pt;
  const documents::FieldLabels* labels = nullptr;
  PaperLayout layout = PaperLayout::classic;
  PrintSettings print;
  HeaderStyle headerStyle = HeaderStyle::lines;
  PaperColors colors;
  Watermark watermark = Watermark::none;
  std::string watermarkText;

  // company
  std::string tradeName, legalName, initials, logoUrl;
  std::string tradeUpper;      // the till slip's heading
  std::string companyAddress;  // "address, city"
  std::string companyNif;      // "NIF 500…" (label, blank, number); empty when no NIF
  std::string companyContact;  // "phone · e-mail"
  std::string nifNumber, phone;

  // title
  std::string typeLabel;  // upper case
  std::string fullNumber;
  std::string copyMention;         // "Original" or the second-copy mention
  std::string contingencyMention;  // upper case, or empty
  std::string simulatedMention;    // upper case, or empty
  std::string notInvoiceMention;   // pro formas, quotes and delivery notes: "Este documento não serve de fatura."
  std::string correctionMention;   // credit notes: annulment or rectification, and of which document
  std::string issueDateTime;       // till slip: "dd/mm/yyyy HH:MM"

  // customer and dates
  std::string customerName;
  std::string customerNifLine;  // "NIF: …", or empty when hidden
  std::string customerAddress;  // empty when hidden
  std::vector<LabelValue> dates;

  // money
  documents::Totals totals;
  std::vector<documents::WithholdingEntry> withholdings;
  double payable = 0;
  std::vector<std::string> exemptCodes;
  bool allExempt = false;
  bool vatColumn = false;
  bool codeColumn = false;
  bool discountColumn = false;
  std::vector<PaperLineRow> rows;
  std::vector<VatRow> vatRows;            // empty when all-exempt
  std::string exemptionLine;              // "Motivo de isenção: M10 …", or empty
  std::string otherTaxExemptions;         // mentions joined by " · ", or empty
  std::vector<TotalRow> totalRows;        // the A4 totals block, in order
  std::vector<TotalRow> slipTotalRows;    // the till slip's totals, in order
  std::vector<std::string> bankLines;     // bank name, "IBAN …", "SWIFT …"; empty: no bank block
  std::string notes;       // the document's notes
  std::string legalNotes;  // shown only when the notes block shows
  bool notesBlock = false;
  std::string footer;
  std::string footLine;  // "{hash} - Nimbora+ 1.0.0 · Tembuka"

  // QR
  bool showQr = false;
  std::string qrContent;
  std::vector<PrintBlock> blocks;  // blank layout: the visible blocks in order
};

PaperValues derivePaper(const companies::Company& company, const PaperData& data, const PaperOptions& options = {});

// ---- AGT QR code ----

// agtLookupUrl + "?emissor={nif}&document={number with spaces as %20}".
std::string agtQrContent(std::string_view lookupUrl, std::string_view nif, std::string_view fullNumber);
// The QR rule: reported to AGT, and a preview or an issued document (A4 also rejects numbers
// still reading "Rascunho").
bool showsQr(const PaperData& data, bool receipt);

// Modules of white around the code, on every side.
inline constexpr int qrQuietZone = 2;

struct QrMatrix {
  int width = 0;                     // modules per side
  std::vector<std::uint8_t> dark;    // width × width, row by row, 1 = dark
  std::string path;                  // SVG path of the dark modules, offset by the quiet zone
  bool at(int x, int y) const { return dark[static_cast<std::size_t>(y) * width + x] != 0; }
};
// Level M, smallest version, best mask. Computed once per content (cached, thread-safe); null
// when the content cannot be encoded.
std::shared_ptr<const QrMatrix> qrMatrix(const std::string& content);


// ---- Amount in words ----

// "Mil duzentos e trinta e quatro kwanzas e cinquenta e seis cêntimos".
std::string amountInWords(double amount, std::string_view currency = "AOA");

// ---- Scaler ----

inline constexpr int a4Width = 794;
inline constexpr int a4MinHeight = 1123;
inline constexpr int receiptWidth = 302;

}  // namespace nimbora::output
