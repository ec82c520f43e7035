// Everything the printed page shows, derived once per page as texts and flags. The HTML page and
// a native PDF writer lay out the same values.
#include <cmath>
#include <cstdio>


#include "client/core/brand_colors.hpp"
#include "client/core/format.hpp"
#include "client/core/text.hpp"
#include "client/documents/rules.hpp"
#include "client/products/items.hpp"
#include "client/output/paper.hpp"

namespace nimbora::output {

namespace doc = nimbora::documents;

namespace {

// True for an empty string or one made only of spaces, tabs, CR or LF: " \t" is blank, " a" is
// not.
bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

using core::upper;

// corporate and sidebar share the band style. Layouts without a case, including receipt80 and
// blank, use lines.
HeaderStyle headerStyleFor(PaperLayout layout) {
  switch (layout) {
    case PaperLayout::modern: return HeaderStyle::filled;
    case PaperLayout::corporate:
    case PaperLayout::sidebar: return HeaderStyle::band;
    case PaperLayout::executive: return HeaderStyle::minimal;
    default: return HeaderStyle::lines;
  }
}

// Zero-pads to at least three digits after truncating to int: 7 gives "007" and 1234 gives "1234".
// The 16-byte buffer holds any int.
std::string positionCode(double v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03d", static_cast<int>(v));
  return buf;
}

}  // namespace

PaperColors paperColors(const companies::Company& company, const std::optional<std::string>& printAccent) {
  const std::string& primary = company.brand.primary;
  // A non-empty print accent wins, then the company primary, then the default primary.
  std::string chosen = printAccent && !printAccent->empty() ? *printAccent : primary.empty() ? std::string(core::kDefaultPrimary) : primary;
  auto palette = core::brandPalette(chosen, false);
  // If the chosen colour yields no palette, the default primary's palette is used, so the
  // dereferences below rely on the default always producing one.
  if (!palette) palette = core::brandPalette(core::kDefaultPrimary, false);
  PaperColors c;
  c.brand = palette->base;
  c.soft = palette->soft;
  c.onBrand = palette->on;
  // The text variant of the brand colour is adjusted for contrast against the light page
  // background.
  c.brandText = core::ensureContrast(palette->base, core::kLightBackground);
  return c;
}

namespace {

// What a credit note does to the document it corrects, as its notes say (they must name one).
std::string correctionMention(const PaperData& data, bool en) {
  // The text is Portuguese, and for English pages the translation is appended after " / ". The
  // related number is appended only when it is present and non-blank. With no recognised reason
  // and no related number the result is empty.
  const auto reason = doc::creditReasonOf(data.notes.value_or(""));
  const bool related = data.relatedNumber && !blank(*data.relatedNumber);
  std::string out;
  if (reason == doc::CreditReason::annulment) {
    out = related ? "Anulação do documento " : "Anulação";
    if (en) out = related ? "Anulação do documento / Cancellation of document " : "Anulação / Cancellation";
  } else if (reason == doc::CreditReason::rectification) {
    out = related ? "Retificação do documento " : "Retificação";
    if (en) out = related ? "Retificação do documento / Correction of document " : "Retificação / Correction";
  } else if (related) {
    out = en ? "Corrige o documento / Corrects document " : "Corrige o documento ";
  }
  if (related) out += *data.relatedNumber;
  return out;
}

}  // namespace

std::string_view headerStyleCode(HeaderStyle style) {
  switch (style) {
    case HeaderStyle::filled: return "filled";
    case HeaderStyle::band: return "band";
    case HeaderStyle::minimal: return "minimal";
    default: return "lines";
  }
}

PaperValues derivePaper(const companies::Company& company, const PaperData& data, const PaperOptions& options) {
  PaperValues v;
  const auto& identity = company.identity;
  // A print configuration passed in options replaces the company's whole print configuration, not
  // single fields.
  v.print = options.print ? *options.print : company.print;
  v.layout = options.layout.value_or(v.print.layout);
  v.language = options.language.value_or(doc::languageFromCode(company.documentLanguage));
  v.labels = &doc::fieldLabels(v.language);
  const auto& L = *v.labels;
  const bool receipt = v.layout == PaperLayout::receipt80;
  const bool agt = doc::agtDocumentTypes.contains(data.type);
  const auto& fields = v.print.fields;
  // A page is a preview if either the data or the requested mode says so. This same flag picks the
  // watermark and is passed on to the QR rule.
  const bool preview = data.preview || options.mode == PaperMode::preview;

  v.headerStyle = headerStyleFor(v.layout);
  v.colors = paperColors(company, v.print.accent);

  // Drafts are stamped preview or draft; void documents are stamped voided. Other statuses leave
  // the watermark at its default.
  if (data.status == doc::DocumentStatus::draft) {
    v.watermark = preview ? Watermark::preview : Watermark::draft;
    v.watermarkText = std::string(preview ? L.preview : L.draft);
  } else if (data.status == doc::DocumentStatus::void_) {
    v.watermark = Watermark::voided;
    v.watermarkText = std::string(L.voided);
  }

  // Company.
  v.tradeName = identity.tradeName;
  v.legalName = identity.legalName;
  v.initials = core::initials(v.tradeName);
  v.tradeUpper = upper(v.tradeName);
  v.logoUrl = core::jsTrim(company.logoUrl.value_or(""));
  v.companyAddress = joinAddress(identity.address, identity.city).value_or("");
  v.nifNumber = identity.nif;
  // companyNif is the labelled text for A4 pages, while nifNumber keeps the raw number for the
  // slip and the QR.
  if (!blank(v.nifNumber)) v.companyNif = std::string(L.nif) + " " + v.nifNumber;
  v.phone = identity.phone;
  {
    const std::string& email = identity.email;
    v.companyContact = v.phone;
    if (!blank(email)) v.companyContact += (blank(v.phone) ? "" : " · ") + email;
    if (blank(v.companyContact)) v.companyContact.clear();
  }

  // Title.
  v.typeLabel = upper(doc::typeLabel(v.language, data.type));
  v.fullNumber = data.fullNumber;
  v.copyMention = std::string(data.reprint ? L.copy : L.original);
  if (data.contingency) v.contingencyMention = upper(L.contingency);
  // Drafts are excluded because they already carry a draft or preview watermark.
  if (data.simulated && data.status != doc::DocumentStatus::draft)
    v.simulatedMention = upper("Sem validade fiscal · série de ensaio");
  const bool en = v.language == doc::Language::en;
  if (doc::internalTypes.contains(data.type))
    v.notInvoiceMention = en ? "Este documento não serve de fatura. / This document is not an invoice."
                             : "Este documento não serve de fatura.";
  if (data.type == doc::DocumentType::NC) v.correctionMention = correctionMention(data, en);

  // Customer and dates.
  v.customerName = data.customerName;
  // Shown when the field is enabled, and always for AGT document types. A missing NIF prints the
  // consumer label in its place.
  if (fields.customerNif || agt) {
    const bool has = data.customerNif && !blank(*data.customerNif);
    v.customerNifLine = "NIF: " + (has ? *data.customerNif : std::string(L.consumer));
  }
  if (fields.customerAddress && data.customerAddress && !blank(*data.customerAddress))
    v.customerAddress = *data.customerAddress;
  {
    std::string when = core::formatDate(data.issueDate);
    if (data.issuedAt && !data.issuedAt->empty()) {
      const std::string stamp = core::formatDateTime(*data.issuedAt);
      // Only a trailing HH:MM is taken: a formatted stamp ending in "14:30" adds " 14:30" to the
      // date. Stamps of any other shape leave the date alone.
      if (stamp.size() >= 5 && stamp[stamp.size() - 3] == ':') when += " " + stamp.substr(stamp.size() - 5);
    }
    v.issueDateTime = when;
    v.dates.push_back({std::string(L.date), when});
  }
  if (data.dueDate && !data.dueDate->empty() && fields.paymentTerms)
    v.dates.push_back({std::string(L.due), core::formatDate(*data.dueDate)});
  // Any currency other than AOA adds an exchange-rate entry here and a kwanza total further down.
  const bool foreign = data.currency != "AOA";
  if (foreign)
    v.dates.push_back({std::string(L.exchange), "1 " + data.currency + " = " + core::formatAmount(data.exchangeRate) + " Kz"});
  if (data.relatedNumber && !data.relatedNumber->empty()) v.dates.push_back({std::string(L.reference), *data.relatedNumber});

  // Money.
  v.totals = doc::computeTotals(data.lines, data.globalDiscountPct, data.withholdingRate, doc::RoundingMode::up,
                                data.vatWithholdingPct.value_or(0));
  v.withholdings = doc::withholdingsOf(data, v.totals);
  // The amount due after withholding is the total minus all withholdings, rounded again.
  v.payable = doc::roundMoney(v.totals.total - doc::sumAmounts(v.withholdings));
  // Collects each distinct exemption code from zero-rate lines, in first-seen order. Lines with no
  // code or an empty code are skipped.
  for (const auto& line : data.lines) {
    if (line.taxRate != 0 || !line.exemptionCode || line.exemptionCode->empty()) continue;
    if (std::find(v.exemptCodes.begin(), v.exemptCodes.end(), *line.exemptionCode) == v.exemptCodes.end())
      v.exemptCodes.push_back(*line.exemptionCode);
  }
  // An empty document is never all-exempt. Otherwise this needs zero VAT and a zero rate on every
  // line, and it hides the VAT column, VAT rows and base/VAT totals.
  v.allExempt = !data.lines.empty() && v.totals.vat == 0 &&
                std::all_of(data.lines.begin(), data.lines.end(), [](const auto& l) { return l.taxRate == 0; });
  v.vatColumn = fields.taxColumn && !v.allExempt;
  v.codeColumn = fields.itemCode;
  v.discountColumn = fields.discountColumn;

  const std::string& cur = data.currency;
  v.rows.reserve(data.lines.size());
  for (std::size_t i = 0; i < data.lines.size(); ++i) {
    const auto& line = data.lines[i];
    PaperLineRow r;
    // Item codes are 1-based line positions, so the first line shows "001".
    r.code = positionCode(static_cast<double>(i + 1));
    r.description = blank(line.description) ? "—" : line.description;
    // When the whole document is exempt, the single exemption line covers every item, so no
    // per-line note is added.
    if (!v.allExempt && line.taxRate == 0 && line.exemptionCode && !line.exemptionCode->empty()) r.note = *line.exemptionCode;
    r.quantity = core::formatQuantity(line.quantity);
    r.unit = line.unit;
    r.price = core::formatAmount(line.unitPrice);
    if (line.discountPct != 0) r.discount = core::formatPercent(line.discountPct);
    r.vat = core::formatPercent(line.taxRate);
    r.total = core::formatAmount(doc::lineNet(line));
    v.rows.push_back(std::move(r));
  }

  // Exemptions.
  {
    // Codes are joined with "; ", each followed by its known mention if findExemptionCode finds
    // one: codes A and B give "<label>: A <mention>; B <mention>". With no codes the text ends in
    // "—", and it is kept only when all lines are exempt.
    std::string line = std::string(L.exemption) + ": ";
    if (v.exemptCodes.empty()) line += "—";
    for (std::size_t i = 0; i < v.exemptCodes.size(); ++i) {
      if (i) line += "; ";
      line += v.exemptCodes[i];
      if (const auto* e = doc::findExemptionCode(v.exemptCodes[i])) {
        line += " ";
        line += e->mention;
      }
    }
    if (v.allExempt || !v.exemptCodes.empty()) v.exemptionLine = std::move(line);
    const auto mentions = products::exemptionMentions(v.totals);
    // Mentions for other taxes are joined with " · ".
    for (std::size_t i = 0; i < mentions.size(); ++i) v.otherTaxExemptions += (i ? " · " : "") + mentions[i];
  }
  if (!v.allExempt) {
    for (const auto& b : v.totals.taxBreakdown) {
      VatRow r;
      r.rateValue = b.rate;
      r.rate = core::formatPercent(b.rate);
      // A breakdown row with an exemption code shows it after the rate in parentheses.
      if (b.exemptionCode && !b.exemptionCode->empty()) r.rate += " (" + *b.exemptionCode + ")";
      r.base = core::formatAmount(b.base);
      r.tax = core::formatAmount(b.tax);
      v.vatRows.push_back(std::move(r));
    }
  }

  // Totals.
  auto money = [&](double x) { return core::formatMoney(x, cur); };
  std::vector<TotalRow> otherTaxRows;
  for (const auto& o : v.totals.otherTaxes) {
    doc::ExtraTax t;
    t.type = o.type;
    t.code = o.code;
    t.label = o.label;
    t.rate = o.rate;
    t.amount = o.amount;
    t.exemptionCode = o.exemptionCode;
    // A non-empty label from the totals is used as is. Otherwise a label is built by extraTaxLabel
    // from an ExtraTax copied field by field.
    otherTaxRows.push_back({o.label && !o.label->empty() ? *o.label : products::extraTaxLabel(t), money(o.tax), TotalKind::plain});
  }
  std::vector<TotalRow> withholdingRows;
  for (const auto& w : v.withholdings) {
    std::string label;
    // VAT withholdings get their own label and VAT withholding percentage. Other types use the
    // withholding label, the type and the document's withholding rate, each rate shown only when
    // above zero.
    if (w.type == "IVA") {
      label = v.language == doc::Language::en ? "VAT withheld" : "IVA cativo";
      if (data.vatWithholdingPct && *data.vatWithholdingPct > 0) label += " (" + core::formatPercent(*data.vatWithholdingPct) + ")";
    } else {
      label = std::string(L.withholding) + " " + w.type;
      if (data.withholdingRate > 0) label += " (" + core::formatPercent(data.withholdingRate) + ")";
    }
    withholdingRows.push_back({std::move(label), "- " + money(w.amount), TotalKind::withholding});
  }
  // Line and global discounts are shown as one combined row, and only when above zero.
  const double discounts = doc::roundMoney(v.totals.lineDiscounts + v.totals.globalDiscount);
  // A4 order: gross, discounts, base and VAT unless all exempt, other taxes, total, words
  // (Portuguese only), withholdings, payable, kwanza total.
  v.totalRows.push_back({std::string(L.gross), money(v.totals.gross), TotalKind::plain});
  if (discounts > 0) v.totalRows.push_back({std::string(L.discounts), "- " + money(discounts), TotalKind::plain});
  if (!v.allExempt) {
    v.totalRows.push_back({std::string(L.base), money(v.totals.net), TotalKind::plain});
    v.totalRows.push_back({std::string(L.vat), money(v.totals.vat), TotalKind::plain});
  }
  v.totalRows.insert(v.totalRows.end(), otherTaxRows.begin(), otherTaxRows.end());
  v.totalRows.push_back({std::string(L.total), money(v.totals.total), TotalKind::emphasised});
  if (v.language == doc::Language::pt) v.totalRows.push_back({amountInWords(v.totals.total, cur), "", TotalKind::words});
  // A receipt states what the customer withheld, nothing included.
  if (withholdingRows.empty() && doc::receiptTypes.contains(data.type))
    withholdingRows.push_back({v.language == doc::Language::en ? "Impostos retidos / Withheld taxes" : "Impostos retidos",
                               money(0), TotalKind::withholding});
  v.totalRows.insert(v.totalRows.end(), withholdingRows.begin(), withholdingRows.end());
  if (!v.withholdings.empty()) v.totalRows.push_back({std::string(L.payable), money(v.payable), TotalKind::payable});
  if (foreign)
    v.totalRows.push_back({"Total (AOA)", core::formatMoney(doc::roundMoney(v.totals.total * data.exchangeRate), "AOA"),
                           TotalKind::kwanza});

  // Slip order: base and one VAT row per breakdown rate unless all exempt, other taxes, total,
  // withholdings, payable.
  if (!v.allExempt) {
    v.slipTotalRows.push_back({std::string(L.base), money(v.totals.net), TotalKind::plain});
    for (const auto& b : v.totals.taxBreakdown)
      v.slipTotalRows.push_back({"IVA " + core::formatPercent(b.rate), money(b.tax), TotalKind::plain});
  }
  v.slipTotalRows.insert(v.slipTotalRows.end(), otherTaxRows.begin(), otherTaxRows.end());
  v.slipTotalRows.push_back({std::string(L.total), money(v.totals.total), TotalKind::emphasised});
  v.slipTotalRows.insert(v.slipTotalRows.end(), withholdingRows.begin(), withholdingRows.end());
  if (!v.withholdings.empty()) v.slipTotalRows.push_back({std::string(L.payable), money(v.payable), TotalKind::payable});

  // Bank and notes.
  {
    const std::string bankName = core::jsTrim(company.bank.bankName);
    const std::string iban = core::jsTrim(company.bank.iban);
    const std::string swift = core::jsTrim(company.bank.swift);
    // Bank lines appear only with the field enabled and an IBAN or bank name present; a SWIFT code
    // alone adds nothing.
    if (fields.bankDetails && (!iban.empty() || !bankName.empty())) {
      if (!bankName.empty()) v.bankLines.push_back(bankName);
      if (!iban.empty()) v.bankLines.push_back("IBAN " + iban);
      if (!swift.empty()) v.bankLines.push_back("SWIFT " + swift);
    }
  }
  if (data.notes && !blank(*data.notes)) v.notes = *data.notes;
  if (!blank(v.print.legalNotes)) v.legalNotes = v.print.legalNotes;
  v.notesBlock = !v.notes.empty() || !v.legalNotes.empty();
  if (!blank(v.print.footer)) v.footer = v.print.footer;
  {
    const std::string software =
        options.deployment ? options.deployment->softwareIdentification() : core::Deployment{}.softwareIdentification();
    const std::string hash = data.hash ? core::jsTrim(*data.hash) : std::string();
    // Produces "hash - software" when both exist, otherwise whichever one is non-empty.
    v.footLine = hash.empty() ? software : software.empty() ? hash : hash + " - " + software;
  }

  // QR.
  PaperData rule = data;
  rule.preview = preview;
  const std::string lookup = options.deployment ? options.deployment->agtLookupUrl : core::Deployment{}.agtLookupUrl;
  // The QR needs the rule to allow it, a lookup URL and a non-blank company NIF, because the QR
  // content is built from both.
  v.showQr = showsQr(rule, receipt) && !lookup.empty() && !blank(v.nifNumber);
  if (v.showQr) v.qrContent = agtQrContent(lookup, v.nifNumber, data.fullNumber);

  // Only the blank layout uses blocks: the visible ones from the print configuration, or from the
  // defaults when none are configured, in their listed order.
  if (v.layout == PaperLayout::blank) {
    for (const auto& b : v.print.blocks ? *v.print.blocks : defaultPrintBlocks())
      if (b.visible) v.blocks.push_back(b);
  }
  return v;
}

}  // namespace nimbora::output
