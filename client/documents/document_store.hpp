#pragma once
// The documents area's tables as the rules use them: series rows, document rows and the
// document event log. Every function runs on the session it is given (inside the caller's
// transaction) with bound parameters and portable SQL; each reads or writes one company's rows.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/documents/document.hpp"
#include "client/documents/series.hpp"
#include "client/store/store.hpp"

namespace nimbora::documents {

const store::MigrationSet& documentsSchema();

// ---- Series ----

// The company's series in the order they were created.
std::vector<DocumentSeries> loadSeries(store::Db& db, const std::string& tenantId);
void insertSeries(store::Db& db, const std::string& tenantId, const DocumentSeries& series,
                  const std::string& createdAt);
void deleteSeries(store::Db& db, const std::string& tenantId, const std::string& id);
// False when the company has no series with that id.
bool updateSeriesActive(store::Db& db, const std::string& tenantId, const std::string& id, bool active);
void deactivateSimulatedSeries(store::Db& db, const std::string& tenantId, DocumentType type, int year);
// Raises next_number to `next` (never lowers it).
void advanceSeries(store::Db& db, const std::string& tenantId, const std::string& id, long long next);

// ---- Company facts the rules read ----

struct CompanyFacts {
  nlohmann::json record;  // legalName, nif, address, city, taxCode (client names)
  std::string taxCode;
  bool cashVat = false;
  std::vector<std::string> establishments;
};
std::optional<CompanyFacts> loadCompanyFacts(store::Db& db, const std::string& tenantId);
void saveEstablishments(store::Db& db, const std::string& tenantId, const std::vector<std::string>& codes,
                        const std::string& updatedAt);

// ---- Documents ----

std::optional<Document> findDocument(store::Db& db, const std::string& tenantId, const std::string& id);
// Writes every column of the record: inserts it, or replaces the row with the same id.
void insertDocument(store::Db& db, const std::string& tenantId, const Document& doc);
void replaceDocument(store::Db& db, const std::string& tenantId, const Document& doc);
// Writes only what may change after issue: status, paid, payment method, void data, print count
// and AGT status and message. An issued document's content is never rewritten.
void updateDocumentState(store::Db& db, const std::string& tenantId, const Document& doc);
void deleteDocument(store::Db& db, const std::string& tenantId, const std::string& id);

// The highest number given in a series and year (0 when none).
long long highestNumber(store::Db& db, const std::string& tenantId, DocumentType type, const std::string& seriesCode,
                        int year);
// The latest issue date among the issued documents (voided ones included) of a type and series,
// leaving out `exceptId`.
std::optional<std::string> latestIssueDate(store::Db& db, const std::string& tenantId, DocumentType type,
                                           const std::string& seriesCode, const std::string& exceptId);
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
std::vector<Document> listDocuments(store::Db& db, const std::string& tenantId, const DocumentFilter& filter,
                                    const std::string& todayUtc, std::size_t limit);
DocumentPage pageDocuments(store::Db& db, const std::string& tenantId, const DocumentFilter& filter,
                           const DocumentPaging& paging, const std::string& todayUtc);
double sumInvoiced(store::Db& db, const std::string& tenantId, const DocumentFilter& filter,
                   const std::string& todayUtc);

// ---- Events ----

struct DocumentEvent {
  std::string id;
  std::string documentId;
  std::string kind;  // print, email, whatsapp, link, view
  nlohmann::json detail = nlohmann::json::object();
  std::string at;
  std::optional<std::string> byUser;
  std::optional<std::string> byName;
};
void logDocumentEvent(store::Db& db, const std::string& tenantId, const DocumentEvent& event);
// Newest first.
std::vector<DocumentEvent> documentEvents(store::Db& db, const std::string& tenantId, const std::string& documentId);

// A random UUID (version 4), lower case.
std::string randomUuid();

}  // namespace nimbora::documents
