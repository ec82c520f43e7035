#pragma once
// The documents area's services, as screens and other areas call them through core::Services
// (ctx.services().get<DocumentService>()), and the hooks other areas fill in.
//
// Every operation takes the request's context: the company is the session's, the user's role in
// it decides what may change, and "now" is the context's clock.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/companies/company.hpp"
#include "client/core/context.hpp"
#include "client/documents/document.hpp"
#include "client/documents/series.hpp"
#include "client/store/store.hpp"

namespace nimbora::documents {

// What goes with a document sent by e-mail: the message (already filled in) and the PDF.
struct SendOptions {
  std::string message;
  std::string pdf;      // the file's bytes; no attachment when empty
  std::string pdfName;  // its file name
};
struct SendResult {
  // Where the embedded default left the message (an .eml file in the data folder's outbox);
  // empty when a backend sent it.
  std::string file;
};

class DocumentService {
 public:
  virtual ~DocumentService() = default;

  // ---- Reads (overdue derived on read, except in `related`) ----
  virtual std::vector<Document> list(core::Context& ctx, const DocumentFilter& filter) = 0;
  virtual DocumentPage page(core::Context& ctx, const DocumentFilter& filter, const DocumentPaging& paging) = 0;
  // Totals of the revenue documents that are neither draft nor void, rounded to cents.
  virtual double invoicedSum(core::Context& ctx, const DocumentFilter& filter) = 0;
  virtual Document get(core::Context& ctx, const std::string& id) = 0;
  // The document first, then those that relate to it and the one it relates to.
  virtual std::vector<Document> related(core::Context& ctx, const std::string& id) = 0;
  virtual std::optional<double> lastExchangeRate(core::Context& ctx, const std::string& currency) = 0;
  virtual DocumentInput prepareCorrection(core::Context& ctx, const std::string& id) = 0;
  virtual DocumentInput prepareRelated(core::Context& ctx, const std::string& id, DocumentType type) = 0;
  // The number the document would get; reserves nothing.
  virtual std::string previewNumber(core::Context& ctx, DocumentType type, const std::string& seriesCode,
                                    const std::string& issueDate) = 0;

  // ---- Changes (one transaction each; nothing changes when they fail) ----
  // A draft (issue false) or an issued document (issue true); `input.id` names a draft.
  virtual Document save(core::Context& ctx, const DocumentInput& input, bool issue) = 0;
  virtual void deleteDraft(core::Context& ctx, const std::string& id) = 0;
  // `void` of the documents service (a keyword here).
  virtual Document voidDocument(core::Context& ctx, const std::string& id, const std::string& reason,
                                bool partyError = false) = 0;
  virtual ReceiptResult registerReceipt(core::Context& ctx, const ReceiptInput& input) = 0;
  virtual PaymentResult registerPayment(core::Context& ctx, const std::string& id, double amount,
                                        const std::string& method) = 0;
  // The new print count (a draft's count unchanged).
  virtual int markPrinted(core::Context& ctx, const std::string& id) = 0;
  virtual Document retryAgt(core::Context& ctx, const std::string& id) = 0;
  // Sends the document to `recipient` by `channel` ("email"; WhatsApp opens on the device).
  // Validation: a blank or malformed recipient, a message over 600 characters, a draft.
  virtual SendResult send(core::Context& ctx, const std::string& id, const std::string& channel,
                          const std::string& recipient, const SendOptions& options) = 0;
};

class SeriesService {
 public:
  virtual ~SeriesService() = default;

  // The company's series, in the order they were created.
  virtual std::vector<DocumentSeries> listSeries(core::Context& ctx) = 0;
  // The distinct codes of the company's series, sorted: what a filter offers.
  virtual std::vector<std::string> seriesCodes(core::Context& ctx) {
    std::set<std::string> codes;
    for (const auto& s : listSeries(ctx)) codes.insert(s.code);
    return {codes.begin(), codes.end()};
  }
  // `ok` with the new series, or AGT's errors (nothing changes then).
  virtual SeriesRequestResult requestSeries(core::Context& ctx, const SeriesRequest& request) = 0;
  virtual DocumentSeries registerPortalSeries(core::Context& ctx, const PortalSeriesInput& input) = 0;
  // The number of series read from AGT.
  virtual int syncSeries(core::Context& ctx) = 0;
  // The company's series after the change.
  virtual std::vector<DocumentSeries> setSeriesActive(core::Context& ctx, const std::string& id, bool active) = 0;
  // The company record after the change.
  virtual companies::Company addEstablishment(core::Context& ctx, const std::string& code) = 0;
};

// ---- Hooks of other areas ----

// What a document copies from its customer (DocumentCustomer). The customers area registers the
// lookup (services.add<CustomerLookup>(…)); it runs inside the document's transaction, on its session.
class CustomerLookup {
 public:
  virtual ~CustomerLookup() = default;
  virtual std::optional<DocumentCustomer> findCustomer(store::Db& db, const std::string& tenantId,
                                                       const std::string& customerId) const = 0;
};

// Stock checks and movements of issuing and voiding. The inventory area registers it
// (services.add<DocumentStockHook>(…)); until then issuing moves no stock. Both run inside the
// document's transaction: a throw (AppError insufficient_stock) undoes the whole operation.
class DocumentStockHook {
 public:
  virtual ~DocumentStockHook() = default;
  // Before `issued` is written. `corrected` is the AGT-rejected document a correction voids:
  // its stock comes back before the new document's leaves.
  virtual void onIssue(store::Db& db, const core::Context& ctx, const std::string& tenantId, const Document& issued,
                       const Document* corrected) = 0;
  // Before `voided` is written as void.
  virtual void onVoid(store::Db& db, const core::Context& ctx, const std::string& tenantId,
                      const Document& voided) = 0;
};

// Journal entries of documents. The accounting area registers it
// (services.add<DocumentPostingHook>(…)); it runs inside the document's transaction after the
// writes, with every document whose state the operation changed.
class DocumentPostingHook {
 public:
  virtual ~DocumentPostingHook() = default;
  virtual void onChanged(store::Db& db, const core::Context& ctx, const std::string& tenantId,
                         const std::vector<std::string>& documentIds) = 0;
};

}  // namespace nimbora::documents
