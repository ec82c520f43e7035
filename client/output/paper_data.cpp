/*
 * Builds the PaperData a printed page needs from a stored document and caller-supplied extras, and
 * joins an address and city into one display line.
 */
#include "client/core/text.hpp"
#include "client/output/paper.hpp"

namespace nimbora::output {

// Trims both parts. Returns nullopt when both are empty, otherwise whichever part is non-empty, or
// both joined: " Rua 1 " and "Luanda" give "Rua 1, Luanda".
std::optional<std::string> joinAddress(std::string_view address, std::string_view city) {
  const std::string a = core::jsTrim(address);
  const std::string c = core::jsTrim(city);
  if (a.empty() && c.empty()) return std::nullopt;
  if (a.empty()) return c;
  if (c.empty()) return a;
  return a + ", " + c;
}

PaperData toPaperData(const documents::Document& doc, const PaperExtras& extras) {
  PaperData p;
  p.type = doc.type;
  p.fullNumber = doc.fullNumber;
  p.status = doc.status;
  p.issueDate = doc.issueDate;
  p.customerName = doc.customerName;
  p.customerNif = doc.customerNif;
  p.lines = doc.lines;
  p.globalDiscountPct = doc.globalDiscountPct;
  p.withholdingRate = doc.withholdingRate;
  p.withholdingType = doc.withholdingType;
  p.vatWithholdingPct = doc.vatWithholdingPct;
  p.withholdings = doc.withholdings;
  p.currency = doc.currency;
  p.exchangeRate = doc.exchangeRate;
  p.notes = doc.notes;
  p.hash = doc.hash;
  p.paymentMethod = doc.paymentMethod;
  p.contingency = doc.contingency.value_or(false);
  p.simulated = doc.simulated;
  p.issuedAt = doc.issuedAt;
  // The due date is kept only for types in dueDateTypes and only when it is non-empty.
  if (documents::dueDateTypes.contains(doc.type) && !doc.dueDate.empty()) p.dueDate = doc.dueDate;
  p.customerAddress = extras.customerAddress;
  p.relatedNumber = extras.relatedNumber;
  // Any earlier print makes this a reprint copy. preview always starts false here, and derivePaper
  // also treats PaperMode::preview as a preview.
  p.reprint = doc.printCount > 0;
  p.preview = false;
  return p;
}

}  // namespace nimbora::output
