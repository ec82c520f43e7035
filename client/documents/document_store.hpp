#pragma once
// The documents area's tables as the rules use them: series rows, document rows and the
// document event log. Every function runs on the session it is given (inside the caller's
// transaction) with bound parameters and portable SQL; each reads or writes one company's rows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/companies/company.hpp"
#include "client/documents/document.hpp"
#include "client/documents/series.hpp"
#include "client/store/store.hpp"

namespace nimbora::documents {

const store::MigrationSet& documentsSchema();

// ---- Series ----

// The company's series in the order they were created.
std::vector<DocumentSeries> loadSeries(store::Db& db, const std::string& tenantId);
std::vector<std::string> loadSeriesCodes(store::Db& db, const std::string& tenantId);
// Only those of one type and year (what numbering picks from).
std::vector<DocumentSeries> loadSeries(store::Db& db, const std::string& tenantId, DocumentType type, int year);
void insertSeries(store::Db& db, const std::string& tenantId, const DocumentSeries& series,
                  const std::string& createdAt);
void deleteSeries(store::Db& db, const std::string& tenantId, const std::string& id);
// False when the company has no series with that id.
bool updateSeriesActive(store::Db& db, const std::string& tenantId, const std::string& id, bool active);
void deactivateSimulatedSeries(store::Db& db, const std::string& tenantId, DocumentType type, int year);
// Raises next_number to `next` (never lowers it).
void advanceSeries(store::Db& db, const std::string& tenantId, const std::string& id, long long next);

// ---- Company facts the rules read ----

// The company record (the companies area's store) with what the rules read most.
struct CompanyFacts {
  companies::Company record;
  std::string taxCode;  // record.tax.taxCode
  bool cashVat = false;  // record.tax.cashVat
  std::vector<std::string> establishments;  // record.establishments
};
std::optional<CompanyFacts> loadCompanyFacts(store::Db& db, const std::string& tenantId);
// The same for issuing, its record holding only identity, tax and establishments (see
// companies::findTenantForIssue): not a record to save back.
std::optional<CompanyFacts> loadIssueCompanyFacts(store::Db& db, const std::string& tenantId);

// ---- Documents ----

std::optional<Document> findDocument(store::Db& db, const std::string& tenantId, const std::string& id);
// Writes every column of the record: inserts it (with the key of the request that issued it,
// if any), or replaces the row with the same id.
void insertDocument(store::Db& db, const std::string& tenantId, const Document& doc,
                    const std::optional<std::string>& issueKey = std::nullopt);
void replaceDocument(store::Db& db, const std::string& tenantId, const Document& doc);
// Writes only what may change after issue: status, paid, payment method, void data, print count
// and AGT status and message. An issued document's content is never rewritten.
void updateDocumentState(store::Db& db, const std::string& tenantId, const Document& doc);
void deleteDocument(store::Db& db, const std::string& tenantId, const std::string& id);
// The document an issue request's key issued, and the key stored with a document just issued.
std::optional<Document> findDocumentByIssueKey(store::Db& db, const std::string& tenantId, const std::string& key);
void setIssueKey(store::Db& db, const std::string& tenantId, const std::string& id, const std::string& key);

// Where a series stands: the highest number given in it for a year (0 when none), and the latest
// issue date among its issued documents of any year (voided ones included), leaving out
// `exceptId`.
struct SeriesPosition {
  long long highest = 0;
  std::optional<std::string> latestDate;
};
SeriesPosition seriesPosition(store::Db& db, const std::string& tenantId, DocumentType type,
                              const std::string& seriesCode, int year, const std::string& exceptId);
// Sum of the totals of the issued credit notes, not void, that relate to `documentId`, but `exceptId`.
double creditedTotal(store::Db& db, const std::string& tenantId, const std::string& documentId,
                     const std::string& exceptId);
// Credit and debit notes, not void, that relate to the document.
bool hasLiveNotes(store::Db& db, const std::string& tenantId, const std::string& documentId);
// Receipts, not void, that settle the document or relate to it.
std::vector<Document> liveReceiptsFor(store::Db& db, const std::string& tenantId, const std::string& documentId);
// The document, then those that relate to it or that it relates to.
std::vector<Document> relatedDocuments(store::Db& db, const std::string& tenantId, const Document& doc);
std::optional<double> latestExchangeRate(store::Db& db, const std::string& tenantId, const std::string& currency);

// Lists and pages. `todayUtc` decides what is overdue; rows come back as stored (the caller
// applies withOverdue).
// Counts and sums of the company's documents by type and status, kept with every write of a
// document, so that an unfiltered (or type-filtered) page counts in constant time.
struct Tally {
  DocumentType type;
  DocumentStatus status;
  long long count = 0;
  double totalCents = 0;  // whole cents; a real number only past the 64-bit range
};
std::vector<Tally> loadTallies(store::Db& db, const std::string& tenantId);
// The tallies as the documents table gives them now (what loadTallies must always equal).
std::vector<Tally> countTallies(store::Db& db, const std::string& tenantId);

std::vector<Document> listDocuments(store::Db& db, const std::string& tenantId, const DocumentFilter& filter,
                                    const std::string& todayUtc, std::size_t limit);
DocumentPage pageDocuments(store::Db& db, const std::string& tenantId, const DocumentFilter& filter,
                           const DocumentPaging& paging, const std::string& todayUtc);
// How SQLite reads what pageDocuments runs (EXPLAIN QUERY PLAN details): the plan tests check
// that every sort and filter of the hub is served by an index.
std::vector<std::string> pagePlan(store::Db& db, const std::string& tenantId, const DocumentFilter& filter,
                                  const DocumentPaging& paging, const std::string& todayUtc);
double sumInvoiced(store::Db& db, const std::string& tenantId, const DocumentFilter& filter,
                   const std::string& todayUtc);

// ---- Events ----

// What happened to a document; stored as its code ("print", "email", "whatsapp", "link", "view").
enum class DocumentEventKind : std::uint8_t { print, email, whatsapp, link, view };
std::string_view eventKindCode(DocumentEventKind kind);
std::optional<DocumentEventKind> eventKindFromCode(std::string_view code);

struct DocumentEvent {
  std::string id;
  std::string documentId;
  DocumentEventKind kind = DocumentEventKind::print;
  nlohmann::json detail = nlohmann::json::object();
  std::string at;
  std::optional<std::string> byUser;
  std::optional<std::string> byName;
};
void logDocumentEvent(store::Db& db, const std::string& tenantId, const DocumentEvent& event);
// Newest first; a row of a kind this program does not know is left out.
std::vector<DocumentEvent> documentEvents(store::Db& db, const std::string& tenantId, const std::string& documentId);

// A new UUID (version 7: time-ordered, random below the millisecond), lower case.
std::string randomUuid();

}  // namespace nimbora::documents
