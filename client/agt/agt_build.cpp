/*
 * Converts an issued document into the AgtDocument structure communicated to AGT. buildAgtDocument
 * rejects types outside agtDocumentTypes and drafts, then fills the header with length-capped
 * text. From there it takes one of two paths. Receipts are built from the documents they settle,
 * found in related, with net and tax scaled by the share paid. Other documents take their totals
 * from documents::documentTotals and get one AgtLine per document line, each with VAT and
 * extra-tax entries. agtTaxCode maps a VAT rate to an AGT code, trying company settings before
 * fixed thresholds.
 */
#include <cstdio>
#include <utility>

#include "client/agt/agt_document.hpp"
#include "client/core/clock.hpp"
#include "client/core/text.hpp"
#include "client/documents/engine.hpp"

namespace nimbora::agt {

using documents::Document;
using documents::DocumentType;
using documents::roundMoney;

namespace {

// The first `n` characters (code points) of UTF-8 text.
std::string firstChars(std::string_view text, std::size_t n) {
  // The loop counts code points by skipping UTF-8 continuation bytes (10xxxxxx). For example,
  // "ação" with n = 2 returns "aç", which is 3 bytes. An n of 0 returns empty text, and text
  // shorter than n comes back whole.
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < n; ++count) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(text.substr(0, i));
}

// True only for an engaged optional holding non-empty text.
bool present(const std::optional<std::string>& s) { return s && !s->empty(); }

// yyyy-mm-ddThh:mm:ssZ in UTC; text that is no moment goes as it is.
std::string entryDate(const Document& doc) {
  // A non-empty issuedAt is preferred over createdAt. A parsed moment is rewritten in UTC with
  // zero-padded fields to the second.
  const std::string& text = doc.issuedAt && !doc.issuedAt->empty() ? *doc.issuedAt : doc.createdAt;
  const auto moment = core::parseIsoTimestamp(text);
  if (!moment) return text;
  const auto t = core::civilTime(*moment);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buf;
}

std::vector<AgtWithholding> withholdingList(const std::vector<documents::WithholdingEntry>& entries) {
  std::vector<AgtWithholding> out;
  out.reserve(entries.size());
  // Descriptions are capped at 120 code points; type and amount pass through unchanged.
  for (const auto& e : entries) out.push_back({e.type, firstChars(e.description, 120), e.amount});
  return out;
}

AgtTax vatEntry(const documents::DocumentLine& line, double vat, const companies::Company& company) {
  AgtTax tax;
  tax.taxType = "IVA";
  tax.taxCode = agtTaxCode(line.taxRate, company);
  tax.taxPercentage = line.taxRate;
  tax.taxContribution = vat;
  // The exemption code is carried only when the code came out as "ISE" and the line has one.
  if (tax.taxCode == "ISE" && present(line.exemptionCode)) tax.taxExemptionCode = line.exemptionCode;
  return tax;
}

AgtTax extraEntry(const documents::ExtraTax& extra, double amount) {
  AgtTax tax;
  // An exemption code decides everything: code "ISE", percentage 0 and the code carried. Otherwise
  // the code is extra.code or "OUT". With no rate, the percentage is 0 and any fixed amount goes
  // to taxAmount; for example, no rate with amount 500 gives taxPercentage 0 and taxAmount 500.
  const bool exempt = present(extra.exemptionCode);
  tax.taxType = std::string(documents::extraTaxTypeCode(extra.type));
  tax.taxCode = exempt ? "ISE" : present(extra.code) ? *extra.code : "OUT";
  tax.taxPercentage = exempt || !extra.rate ? 0 : *extra.rate;
  if (!exempt && !extra.rate && extra.amount) tax.taxAmount = *extra.amount;
  tax.taxContribution = amount;
  if (exempt) tax.taxExemptionCode = extra.exemptionCode;
  return tax;
}

void buildReceipt(AgtDocument& out, const Document& doc, std::span<const Document> related) {
  if (related.empty()) throw AgtBuildError("O recibo precisa do documento que regulariza.");
  std::vector<documents::ReceiptSource> sources;
  // Without explicit receipt sources, the whole receipt total is taken to settle the first related
  // document.
  if (doc.receiptSources && !doc.receiptSources->empty())
    sources = *doc.receiptSources;
  else
    sources.push_back({related.front().id, doc.total});

  AgtPaymentReceipt receipt;
  std::vector<std::pair<const Document*, double>> settled;
  double credit = 0, tax = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const Document* source = nullptr;
    // When several related documents share an id, the last one found is used.
    for (const auto& r : related)
      if (r.id == sources[i].documentId) source = &r;
    if (!source) throw AgtBuildError("Falta um dos documentos regularizados pelo recibo.");
    // The amount paid is turned into a share of the source's total, and net and tax are scaled by
    // it, each rounded per source. For example, a source of total 1140 (net 1000, tax 140) paid
    // 570 gives share 0.5, credit 500 and tax 70, so grossTotal is 570. A source total of zero or
    // less gives share 0.
    const double share = source->total > 0 ? sources[i].amount / source->total : 0;
    const double lineCredit = roundMoney(source->net * share);
    credit += lineCredit;
    tax += roundMoney(source->tax * share);
    receipt.sourceDocuments.push_back({static_cast<int>(i + 1), source->fullNumber, source->issueDate, lineCredit});
    settled.emplace_back(source, sources[i].amount);
  }
  out.documentTotals.taxPayable = roundMoney(tax);
  out.documentTotals.netTotal = roundMoney(credit);
  out.documentTotals.grossTotal = roundMoney(credit + tax);
  out.paymentReceipt = std::move(receipt);

  // Withholdings stored on the receipt win. Otherwise they are derived from the settled pairs of
  // document and amount paid.
  const auto withholdings = doc.withholdings && !doc.withholdings->empty()
                                ? *doc.withholdings
                                : documents::receiptWithholdings(settled);
  if (!withholdings.empty()) out.withholdingTaxList = withholdingList(withholdings);
}

}  // namespace

std::string agtTaxCode(double rate, const companies::Company& company) {
  // The checks run in order. Rate 0 is "ISE" before any override. A company-wide override comes
  // next, then a configured rate whose value matches exactly and has an AGT code. Last come the
  // thresholds: 14 and up is NOR, 7 to under 14 is INT, above 0 is RED. A negative rate ends as
  // "OUT".
  if (rate == 0) return "ISE";
  if (const auto code = documents::agtOverrideCode(company.tax.taxCode)) return std::string(*code);
  for (const auto& r : company.tax.taxRates)
    if (r.rate == rate && present(r.agtCode)) return *r.agtCode;
  if (rate >= 14) return "NOR";
  if (rate >= 7) return "INT";
  if (rate > 0) return "RED";
  return "OUT";
}

AgtDocument buildAgtDocument(const Document& doc, const companies::Company& company,
                             const customers::Customer* customer, std::span<const Document> related) {
  if (!documents::agtDocumentTypes.contains(doc.type))
    throw AgtBuildError("O documento " + doc.fullNumber + " (" + std::string(documents::codeOf(doc.type)) +
                        ") não é comunicado à AGT.");
  if (doc.status == documents::DocumentStatus::draft || !doc.number)
    throw AgtBuildError("Um rascunho não se comunica à AGT.");

  AgtDocument out;
  out.documentNo = doc.fullNumber;
  // A rejected document number marks the document with status "C" and carries that number.
  if (present(doc.rejectedDocumentNo)) {
    out.documentStatus = "C";
    out.rejectedDocumentNo = doc.rejectedDocumentNo;
  }
  out.documentDate = doc.issueDate;
  out.documentType = std::string(documents::codeOf(doc.type));
  out.systemEntryDate = entryDate(doc);
  // The customer's NIF is used when it is not blank; otherwise the document's NIF is used. Either
  // is trimmed, and an empty result falls back to kConsumerNif. Without a customer the country is
  // "AO".
  const auto& nif = customer && customer->nif && !core::isBlank(*customer->nif) ? customer->nif : doc.customerNif;
  out.customerTaxID = nif ? core::jsTrim(*nif) : std::string();
  if (out.customerTaxID.empty()) out.customerTaxID = customers::kConsumerNif;
  out.customerCountry = customer ? customers::normalizeCountry(customer->country) : "AO";
  out.companyName = firstChars(customer ? customer->name : doc.customerName, 200);

  if (documents::receiptTypes.contains(doc.type)) {
    buildReceipt(out, doc, related);
    return out;
  }

  const auto totals = documents::documentTotals(doc);
  out.documentTotals.taxPayable = totals.tax;
  out.documentTotals.netTotal = totals.net;
  out.documentTotals.grossTotal = totals.total;
  // Any currency other than AOA adds a block with the total converted by exchangeRate. For
  // example, a total of 100 at rate 850 gives 85000.
  if (doc.currency != "AOA")
    out.documentTotals.currency =
        AgtCurrency{doc.currency, roundMoney(totals.total * doc.exchangeRate), doc.exchangeRate};

  const auto withholdings = documents::withholdingsOf(doc, totals);
  if (!withholdings.empty()) out.withholdingTaxList = withholdingList(withholdings);

  const bool creditNote = doc.type == DocumentType::NC;
  const bool dated = documents::lineDateTypes.contains(doc.type);
  std::optional<AgtReference> reference;
  // Only a credit note with a related document gets a reference: the first related document's
  // number, with up to 60 characters of notes as the reason. The same reference is copied to every
  // line.
  if (creditNote && !related.empty()) {
    reference = AgtReference{related.front().fullNumber, std::nullopt};
    if (present(doc.notes)) reference->reason = firstChars(*doc.notes, 60);
  }

  auto& lines = out.lines.emplace();
  lines.reserve(doc.lines.size());
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    const auto& line = doc.lines[i];
    const auto& lt = totals.lines[i];
    AgtLine& l = lines.emplace_back();
    l.lineNumber = static_cast<int>(i + 1);
    // Product lines are "TB" and every other kind is "SG". The product code falls back from code
    // to itemId to "ART".
    l.operationType = line.kind == documents::LineKind::product ? "TB" : "SG";
    l.productCode = firstChars(present(line.code) ? *line.code : present(line.itemId) ? *line.itemId : "ART", 60);
    l.productDescription = firstChars(line.description, 200);
    l.quantity = line.quantity;
    l.unitOfMeasure = line.unit.empty() ? "UN" : firstChars(line.unit, 20);
    l.unitPriceBase = line.unitPrice;
    // The unit price is derived from the line's computed base: base 900 with quantity 3 gives 300.
    // A quantity of zero or less keeps the entered unitPrice.
    l.unitPrice = line.quantity > 0 ? roundMoney(lt.base / line.quantity) : line.unitPrice;
    l.taxes.push_back(vatEntry(line, lt.tax, company));
    if (line.extraTaxes)
      for (std::size_t j = 0; j < line.extraTaxes->size(); ++j)
        l.taxes.push_back(extraEntry((*line.extraTaxes)[j], j < totals.extraOf(i).size() ? totals.extraOf(i)[j] : 0));
    l.settlementAmount = lt.settlement;
    if (dated) l.operationDate = doc.issueDate;
    // The base goes to debitAmount on a credit note and to creditAmount on every other document.
    if (creditNote)
      l.debitAmount = lt.base;
    else
      l.creditAmount = lt.base;
    l.referenceInfo = reference;
  }
  return out;
}

}  // namespace nimbora::agt
