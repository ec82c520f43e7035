#pragma once
// The document record and what the services take and give: document input, receipt input, the
// list filter and paging. Field names are the client's (camelCase); the table `documents` keeps
// them under the backend's snake_case names (document_store.hpp).
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "client/core/paging.hpp"
#include "client/documents/engine.hpp"
#include "client/documents/types.hpp"

namespace nimbora::documents {

// What a receipt settled on one document.
struct ReceiptSource {
  std::string documentId;
  double amount = 0;
  bool operator==(const ReceiptSource&) const = default;
};

struct Document {
  std::string id;
  DocumentType type = DocumentType::FT;
  std::string series;  // code of the series that numbered it
  int year = 0;
  std::optional<long long> number;  // none while a draft
  std::string fullNumber = "Rascunho";
  DocumentStatus status = DocumentStatus::draft;  // `overdue` only as read through withOverdue
  AgtStatus agtStatus = AgtStatus::not_applicable;
  std::optional<std::string> agtMessage;
  std::string customerId;
  std::string customerName;
  std::optional<std::string> customerNif;  // none for a final consumer
  std::string issueDate;
  std::string dueDate;
  std::string currency = "AOA";
  double exchangeRate = 1;
  std::vector<DocumentLine> lines;
  double globalDiscountPct = 0;
  double withholdingRate = 0;
  std::optional<std::string> withholdingType;  // only while withholdingRate > 0
  std::optional<double> vatWithholdingPct;     // 50 or 100; absent when 0
  std::optional<std::vector<WithholdingEntry>> withholdings;  // only when non-empty
  std::optional<std::string> notes;
  std::optional<std::string> paymentMethod;
  std::optional<std::string> hash;
  double paid = 0;
  double total = 0;
  double net = 0;
  double tax = 0;
  std::optional<std::string> voidReason;
  std::optional<std::string> voidedAt;
  std::optional<std::string> relatedTo;
  std::optional<std::vector<ReceiptSource>> receiptSources;  // receipts only
  int printCount = 0;
  std::optional<bool> contingency;  // true when issued in a contingency series
  bool simulated = false;           // issued in a series AGT has not authorised
  std::string createdBy;
  std::string createdAt;
  std::optional<std::string> issuedAt;
  std::optional<std::string> correctsId;
  std::optional<std::string> rejectedDocumentNo;
  bool operator==(const Document&) const = default;
};

// What the editor, the point of sale and recurring runs save.
struct DocumentInput {
  std::optional<std::string> id;  // a draft saved again
  DocumentType type = DocumentType::FT;
  std::string series;  // empty: the series is chosen
  std::string customerId;
  std::string issueDate;
  std::string dueDate;
  std::string currency = "AOA";
  double exchangeRate = 1;
  double globalDiscountPct = 0;
  double withholdingRate = 0;
  std::optional<std::string> withholdingType;
  std::optional<double> vatWithholdingPct;
  std::optional<std::string> notes;
  std::optional<std::string> paymentMethod;
  std::optional<std::string> relatedTo;
  std::optional<std::string> corrects;  // the AGT-rejected document this one replaces
  std::vector<DocumentLine> lines;
  // Issuing only: made once by the page that sends the document. The same key again answers with
  // the document it issued instead of issuing another (a double click, a retried request).
  std::optional<std::string> issueKey;
  bool operator==(const DocumentInput&) const = default;
};

// What a document copies from its customer when saved.
struct DocumentCustomer {
  std::string id;
  std::string name;
  std::optional<std::string> nif;  // none for a final consumer
  // Where the customer is: the public page of a shared document prints it.
  std::string address;
  std::string city;
};

struct ReceiptItem {
  std::string documentId;
  double amount = 0;
};

struct ReceiptInput {
  DocumentType type = DocumentType::RG;  // RC, AR or RG
  std::string customerId;
  std::vector<ReceiptItem> items;
  std::string method;
};

struct ReceiptResult {
  Document receipt;
  std::vector<Document> invoices;  // the settled documents as they now stand
};

struct PaymentResult {
  Document invoice;
  Document receipt;
};

struct DocumentFilter {
  std::vector<DocumentType> types;
  std::vector<DocumentStatus> statuses;  // may hold the derived `overdue`
  std::optional<std::string> customerId;
  std::optional<std::string> series;
  std::optional<std::string> from;  // issue dates, inclusive
  std::optional<std::string> to;
  std::string query;
};

struct DocumentSort {
  // fullNumber, type, customerName, issueDate, dueDate, series, total; the local store also sorts
  // status (as read, overdue included) and agtStatus by their codes; other ids: issueDate.
  std::string id;
  bool desc = false;
};

struct DocumentPaging {
  long page = 0;
  long pageSize = 25;
  std::optional<DocumentSort> sort;  // none: issue date, newest first
};

using DocumentPage = core::Page<Document>;

// ---- JSON (client shape) ----

// An extra tax as lines and products keep it; numbers may arrive as text, anything else of the
// wrong kind reads as absent.
nlohmann::json toJson(const ExtraTax& tax);
ExtraTax extraTaxFromJson(const nlohmann::json& value);

nlohmann::json toJson(const DocumentLine& line);
DocumentLine lineFromJson(const nlohmann::json& value);
nlohmann::json linesToJson(const std::vector<DocumentLine>& lines);
std::vector<DocumentLine> linesFromJson(const nlohmann::json& value);
nlohmann::json toJson(const WithholdingEntry& entry);
nlohmann::json toJson(const ReceiptSource& source);

nlohmann::json toJson(const Document& doc);
// Fields of the wrong kind read as absent; an unknown type or status throws AppError
// (validation), since nothing sensible can be made of such a record.
Document documentFromJson(const nlohmann::json& value);
nlohmann::json toJson(const DocumentInput& input);
DocumentInput documentInputFromJson(const nlohmann::json& value);

}  // namespace nimbora::documents
