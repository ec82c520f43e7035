#pragma once
// The document as AGT's e-invoicing service receives it (AgtDocument), built from a stored
// document, and AGT's published rules checked locally with AGT's own codes and messages, so that
// the user sees before sending the rejection AGT would give. Pure code: no store, no clock.
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/companies/company.hpp"
#include "client/customers/customers.hpp"
#include "client/documents/document.hpp"

namespace nimbora::agt {

struct AgtTax {
  std::string taxType;
  std::string taxCountryRegion = "AO";
  std::string taxCode;
  std::optional<double> taxBase;  // AGT's corrections by base; never built here
  double taxPercentage = 0;
  std::optional<double> taxAmount;
  double taxContribution = 0;
  std::optional<std::string> taxExemptionCode;
};

struct AgtReference {
  std::string reference;
  std::optional<std::string> reason;
};

struct AgtLine {
  int lineNumber = 0;
  std::string operationType;
  std::string productCode;
  std::string productDescription;
  double quantity = 0;
  std::string unitOfMeasure;
  double unitPriceBase = 0;
  double unitPrice = 0;
  std::vector<AgtTax> taxes;
  double settlementAmount = 0;
  std::optional<std::string> operationDate;
  std::optional<double> creditAmount;
  std::optional<double> debitAmount;
  std::optional<AgtReference> referenceInfo;
};

struct AgtCurrency {
  std::string currencyCode;
  double currencyAmount = 0;
  double exchangeRate = 1;
};

struct AgtTotals {
  double taxPayable = 0;
  double netTotal = 0;
  double grossTotal = 0;
  std::optional<AgtCurrency> currency;
};

struct AgtWithholding {
  std::string withholdingTaxType;
  std::string withholdingTaxDescription;
  double withholdingTaxAmount = 0;
};

struct AgtSourceDocument {
  int lineNo = 0;
  std::string originatingOn;  // OriginatingON
  std::string documentDate;
  double creditAmount = 0;
};

struct AgtPaymentReceipt {
  std::vector<AgtSourceDocument> sourceDocuments;
};

struct AgtDocument {
  std::string documentNo;
  std::string documentStatus = "N";
  std::optional<std::string> rejectedDocumentNo;
  std::string documentDate;
  std::string documentType;
  std::string systemEntryDate;
  std::string customerTaxID;
  std::string customerCountry;
  std::string companyName;
  AgtTotals documentTotals;
  std::optional<std::vector<AgtWithholding>> withholdingTaxList;
  std::optional<std::vector<AgtLine>> lines;
  std::optional<AgtPaymentReceipt> paymentReceipt;
};

// What cannot be built; the message is the user's.
class AgtBuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Receipts: the documents they settle; other types: the document in `relatedTo` (at most one).
// `customer` is the customer record, when there is one.
AgtDocument buildAgtDocument(const documents::Document& doc, const companies::Company& company,
                             const customers::Customer* customer,
                             std::span<const documents::Document> related = {});

// The VAT tax code of a line rate for this company.
std::string agtTaxCode(double rate, const companies::Company& company);

// JSON with the keys in the order AGT documents them and numbers in their shortest form;
// `indent` 0 writes one line.
std::string toJsonText(const AgtDocument& doc, int indent = 0);

// ---- Rules ----

struct AgtIssue {
  std::string code;  // "E01" … "E99"
  std::string message;
  std::optional<std::string> documentNo;  // none for E04
  std::optional<int> line;
  bool operator==(const AgtIssue&) const = default;
};

std::vector<AgtIssue> validateAgtDocument(const AgtDocument& doc);
// "{code}: {message}" per issue.
std::vector<std::string> agtIssueTexts(const AgtDocument& doc);
std::string issueText(const AgtIssue& issue);

struct AgtBatchContext {
  std::optional<long> numberOfEntries;
  std::optional<std::vector<std::string>> registeredNos;
  std::optional<std::vector<std::string>> rejectedNos;
};
std::vector<AgtIssue> validateAgtBatch(std::span<const AgtDocument> docs, const AgtBatchContext& context = {});

// E42 when `amount` is more than what is left to credit on `original`.
std::optional<AgtIssue> checkCreditAmount(const documents::Document& original, double alreadyCredited,
                                          double amount);
// E41 when `amount` is more than what is left to settle on `doc`.
std::optional<AgtIssue> checkSettlementAmount(const documents::Document& doc, double amount);

}  // namespace nimbora::agt
