#include <nlohmann/json.hpp>

#include "client/agt/agt_document.hpp"
#include "client/core/jsnumber.hpp"

namespace nimbora::agt {

namespace {

// Keys in a fixed order and numbers as JavaScript writes them (270, not 270.0): the file AGT
// and the backend read is the same text whichever side wrote it.
class Writer {
 public:
  explicit Writer(int indent) : indent_(indent) {}

  void openObject() { open('{'); }
  void closeObject() { close('}'); }
  void openArray() { open('['); }
  void closeArray() { close(']'); }

  void key(std::string_view k) {
    separate();
    text(k);
    out_ += indent_ ? ": " : ":";
    pendingValue_ = true;
  }
  void value(std::string_view s) {
    element();
    text(s);
  }
  void value(double v) {
    element();
    out_ += core::jsNumberText(v);
  }
  void field(std::string_view k, std::string_view s) {
    key(k);
    value(s);
  }
  void field(std::string_view k, double v) {
    key(k);
    value(v);
  }
  // Absent keys are left out, never written as null.
  void maybe(std::string_view k, const std::optional<std::string>& s) {
    if (s) field(k, std::string_view(*s));
  }
  void maybe(std::string_view k, const std::optional<double>& v) {
    if (v) field(k, *v);
  }
  void objectKey(std::string_view k) {
    key(k);
    openObject();
  }
  void arrayKey(std::string_view k) {
    key(k);
    openArray();
  }
  // Starts an object inside an array.
  void element() {
    if (pendingValue_) {
      pendingValue_ = false;
      return;
    }
    separate();
  }
  std::string take() { return std::move(out_); }

 private:
  void open(char c) {
    element();
    out_ += c;
    first_.push_back(true);
  }
  void close(char c) {
    const bool empty = first_.back();
    first_.pop_back();
    if (!empty) newline();
    out_ += c;
  }
  void separate() {
    if (first_.empty()) return;
    if (!first_.back()) out_ += ',';
    first_.back() = false;
    newline();
  }
  void newline() {
    if (!indent_) return;
    out_ += '\n';
    out_.append(first_.size() * static_cast<std::size_t>(indent_), ' ');
  }
  void text(std::string_view s) {
    out_ += nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }

  std::string out_;
  int indent_;
  std::vector<bool> first_;
  bool pendingValue_ = false;
};

void writeTax(Writer& w, const AgtTax& t) {
  w.openObject();
  w.field("taxType", t.taxType);
  w.field("taxCountryRegion", t.taxCountryRegion);
  w.field("taxCode", t.taxCode);
  w.maybe("taxBase", t.taxBase);
  w.field("taxPercentage", t.taxPercentage);
  w.maybe("taxAmount", t.taxAmount);
  w.field("taxContribution", t.taxContribution);
  w.maybe("taxExemptionCode", t.taxExemptionCode);
  w.closeObject();
}

void writeLine(Writer& w, const AgtLine& l) {
  w.openObject();
  w.field("lineNumber", static_cast<double>(l.lineNumber));
  w.field("operationType", l.operationType);
  w.field("productCode", l.productCode);
  w.field("productDescription", l.productDescription);
  w.field("quantity", l.quantity);
  w.field("unitOfMeasure", l.unitOfMeasure);
  w.field("unitPriceBase", l.unitPriceBase);
  w.field("unitPrice", l.unitPrice);
  w.arrayKey("taxes");
  for (const auto& t : l.taxes) writeTax(w, t);
  w.closeArray();
  w.field("settlementAmount", l.settlementAmount);
  w.maybe("operationDate", l.operationDate);
  w.maybe("creditAmount", l.creditAmount);
  w.maybe("debitAmount", l.debitAmount);
  if (l.referenceInfo) {
    w.objectKey("referenceInfo");
    w.field("reference", l.referenceInfo->reference);
    w.maybe("reason", l.referenceInfo->reason);
    w.closeObject();
  }
  w.closeObject();
}

void writeWithholdings(Writer& w, const AgtDocument& d) {
  if (!d.withholdingTaxList) return;
  w.arrayKey("withholdingTaxList");
  for (const auto& e : *d.withholdingTaxList) {
    w.openObject();
    w.field("withholdingTaxType", e.withholdingTaxType);
    w.field("withholdingTaxDescription", e.withholdingTaxDescription);
    w.field("withholdingTaxAmount", e.withholdingTaxAmount);
    w.closeObject();
  }
  w.closeArray();
}

}  // namespace

std::string toJsonText(const AgtDocument& d, int indent) {
  Writer w(indent);
  w.openObject();
  w.field("documentNo", d.documentNo);
  w.field("documentStatus", d.documentStatus);
  w.maybe("rejectedDocumentNo", d.rejectedDocumentNo);
  w.field("documentDate", d.documentDate);
  w.field("documentType", d.documentType);
  w.field("systemEntryDate", d.systemEntryDate);
  w.field("customerTaxID", d.customerTaxID);
  w.field("customerCountry", d.customerCountry);
  w.field("companyName", d.companyName);
  w.objectKey("documentTotals");
  w.field("taxPayable", d.documentTotals.taxPayable);
  w.field("netTotal", d.documentTotals.netTotal);
  w.field("grossTotal", d.documentTotals.grossTotal);
  if (const auto& c = d.documentTotals.currency) {
    w.objectKey("currency");
    w.field("currencyCode", c->currencyCode);
    w.field("currencyAmount", c->currencyAmount);
    w.field("exchangeRate", c->exchangeRate);
    w.closeObject();
  }
  w.closeObject();
  // Receipts carry their withholdings after the settled documents.
  if (!d.paymentReceipt) writeWithholdings(w, d);
  if (d.lines) {
    w.arrayKey("lines");
    for (const auto& l : *d.lines) writeLine(w, l);
    w.closeArray();
  }
  if (d.paymentReceipt) {
    w.objectKey("paymentReceipt");
    w.arrayKey("sourceDocuments");
    for (const auto& s : d.paymentReceipt->sourceDocuments) {
      w.openObject();
      w.field("lineNo", static_cast<double>(s.lineNo));
      w.objectKey("sourceDocumentID");
      w.field("OriginatingON", s.originatingOn);
      w.field("documentDate", s.documentDate);
      w.closeObject();
      w.maybe("creditAmount", s.creditAmount);
      w.closeObject();
    }
    w.closeArray();
    w.closeObject();
    writeWithholdings(w, d);
  }
  w.closeObject();
  return w.take();
}

}  // namespace nimbora::agt
