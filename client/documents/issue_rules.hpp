#pragma once
// Whether a document may be saved as a draft or issued: every rule in one place, each problem on
// the field it concerns. Two callers ask: the editor, about the form as typed, before anything is
// sent (it shows every problem on its field); and the documents service, about the document it is
// about to store, with what the store knows (it refuses with the first problem). Pure code: the
// caller reads the facts and passes today's date in Angola.
#include <optional>
#include <string>
#include <vector>

#include "client/core/app_error.hpp"
#include "client/documents/document.hpp"
#include "client/documents/series.hpp"

namespace nimbora::documents {

struct FieldError {
  // The form's field: "customerId", "l.{line id}.exemptionCode"; empty for the document as a whole.
  std::string field;
  std::string message;
  std::string code = core::codes::validation;
  bool operator==(const FieldError&) const = default;
};

// The series a document would be numbered in (allocateNumber without writing anything), or why
// there is none.
struct NumberPlan {
  std::optional<DocumentSeries> series;
  long long number = 0;
  bool contingency = false;
  bool requested = false;                  // a new series from the simulator: stored with the document
  std::optional<std::string> latestDate;   // of the series' numbered documents, but the one being saved
  std::optional<core::AppError> refusal;   // no_series, series_exhausted
};

// What only the store knows about a document being saved.
struct StoredFacts {
  bool emailUnverified = false;             // the acting user's e-mail is known to be unverified
  std::vector<std::string> companyMissing;  // companyMissingFields of the company
  std::string companyTaxCode;               // an exemption code (M followed by two digits) exempts every line
  std::optional<DocumentCustomer> customer; // the input's customer, as found
  std::optional<Document> existing;         // the draft the input's id names, as found
  std::optional<Document> related;          // the document the input's relatedTo names, as found
  double credited = 0;                      // issued credit notes, not void, on `related` (but this one)
  std::optional<Document> corrected;        // the rejected document the input's corrects names, as found
  bool correctedHasReceipts = false;        // receipts, not void, settle or relate to `corrected`
  std::optional<NumberPlan> numbering;      // absent when the type or the issue date cannot be numbered
};

struct IssueFacts {
  bool issuing = false;  // false: a draft, checked more leniently
  // Absent: the editor checks the form as typed, with its own texts. Present: the service checks
  // the document it is about to store, with the texts and codes of its refusals.
  std::optional<StoredFacts> stored;
};

// The largest total an issued document may carry, in kwanza (its total at its exchange rate):
// far above any real sale, and low enough that sums of many documents stay exact in cents.
inline constexpr double maxDocumentTotalKz = 1e13;
inline constexpr const char* documentTotalTooLarge =
    "O total do documento não pode exceder 10 000 000 000 000 Kz (em kwanza, ao câmbio do documento).";

// Every problem, in the order the service refuses them. `today` is the date in Angola (an issue
// date may not be later).
std::vector<FieldError> issueProblems(const DocumentInput& input, const IssueFacts& facts, const std::string& today);

// The lines as stored: exemption codes only on lines of rate 0; a company whose tax code is an
// exemption code exempts every line with it, except on a document that refers to another (it
// keeps that one's lines).
std::vector<DocumentLine> linesUnderPolicy(const DocumentInput& input, const std::string& companyTaxCode);

}  // namespace nimbora::documents
