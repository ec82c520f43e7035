#pragma once
// The documents service over the local store. It enforces every rule the backend enforces
// remotely: numbering in date order without gaps or repeats, issued documents never changed,
// credit notes and receipts never beyond what is open, the legal limits on voiding. Each change
// runs in one store transaction (the store serialises writers), so checks and changes of one
// operation never interleave with another's, and a failure leaves nothing behind.
#include <string>

#include "client/documents/document_store.hpp"
#include "client/documents/issue_rules.hpp"
#include "client/documents/services.hpp"
#include "client/store/store.hpp"

namespace nimbora::documents {

class LocalDocumentService : public DocumentService {
 public:
  explicit LocalDocumentService(store::Store& store) : store_(store) {}

  std::vector<Document> list(core::Context& ctx, const DocumentFilter& filter) override;
  DocumentPage page(core::Context& ctx, const DocumentFilter& filter, const DocumentPaging& paging) override;
  double invoicedSum(core::Context& ctx, const DocumentFilter& filter) override;
  Document get(core::Context& ctx, const std::string& id) override;
  std::vector<Document> related(core::Context& ctx, const std::string& id) override;
  std::optional<double> lastExchangeRate(core::Context& ctx, const std::string& currency) override;
  DocumentInput prepareCorrection(core::Context& ctx, const std::string& id) override;
  DocumentInput prepareRelated(core::Context& ctx, const std::string& id, DocumentType type) override;
  std::string previewNumber(core::Context& ctx, DocumentType type, const std::string& seriesCode,
                            const std::string& issueDate) override;

  Document save(core::Context& ctx, const DocumentInput& input, bool issue) override;
  void deleteDraft(core::Context& ctx, const std::string& id) override;
  Document voidDocument(core::Context& ctx, const std::string& id, const std::string& reason,
                        bool partyError = false) override;
  ReceiptResult registerReceipt(core::Context& ctx, const ReceiptInput& input) override;
  PaymentResult registerPayment(core::Context& ctx, const std::string& id, double amount,
                                const std::string& method) override;
  int markPrinted(core::Context& ctx, const std::string& id) override;
  Document retryAgt(core::Context& ctx, const std::string& id) override;
  // The message is written as an .eml file into the outbox folder beside the store file.
  SendResult send(core::Context& ctx, const std::string& id, const std::string& channel, const std::string& recipient,
                  const SendOptions& options) override;

 private:
  store::Store& store_;
};

// ---- Numbering (inside the caller's transaction) ----

struct AllocatedNumber {
  DocumentSeries series;
  long long number = 0;
  bool contingency = false;
  std::optional<std::string> latestDate;  // of the series' issued documents, but the one being saved
};

// The series for a type, the issue year and an optional code (pickSeries), asking the simulator
// for a series for a reported type that has none and no code; the next number is one above the
// highest given in that series and year, and never below the series' first number. Reads only:
// a refusal (no_series, series_exhausted) is part of the plan. `exceptId` is the draft being
// issued, left out of the series' latest date.
NumberPlan planNumber(store::Db& db, const std::string& tenantId, const CompanyFacts& company, DocumentType type,
                      int year, const std::string& seriesCode, core::TimePoint now, const std::string& exceptId = {});
// The plan's number: its refusal thrown, a series asked of the simulator stored.
AllocatedNumber takeNumber(store::Db& db, const std::string& tenantId, const NumberPlan& plan, core::TimePoint now);
// planNumber, then takeNumber.
AllocatedNumber allocateNumber(store::Db& db, const std::string& tenantId, const CompanyFacts& company,
                               DocumentType type, int year, const std::string& seriesCode, core::TimePoint now,
                               const std::string& exceptId = {});

// The full number the next document would get, without reserving it.
std::string previewNumberIn(store::Db& db, const std::string& tenantId, DocumentType type,
                            const std::string& seriesCode, const std::string& issueDate);

}  // namespace nimbora::documents
