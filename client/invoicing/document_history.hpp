#pragma once
// The logged events of a document (printing now; sharing adds its own) as the page's history
// lists them, read through a small service so that the remote mode can bring its own.
#include <memory>
#include <string>
#include <vector>

#include "client/documents/document_store.hpp"
#include "client/shell/feature.hpp"

namespace nimbora::invoicing {

class DocumentEventLog {
 public:
  virtual ~DocumentEventLog() = default;
  // Newest first; nothing for a document of another company.
  virtual std::vector<documents::DocumentEvent> events(core::Context& ctx, const std::string& documentId) = 0;
};

class LocalDocumentEventLog final : public DocumentEventLog {
 public:
  explicit LocalDocumentEventLog(store::Store& store) : store_(store) {}
  std::vector<documents::DocumentEvent> events(core::Context& ctx, const std::string& documentId) override;

 private:
  store::Store& store_;
};

struct HistoryEntry {
  std::string label;  // "Impresso (2.ª via)"
  std::string at;
  std::string by;
};
// Empty while no event log is registered.
std::vector<HistoryEntry> documentHistory(RequestContext& ctx, const std::string& documentId);

// Registers the event log (called from the area's install).
void installDocumentViews(FeatureSetup& setup);

}  // namespace nimbora::invoicing
