#pragma once
// The logged events of a document (printing now; sharing adds its own), read through a small
// service so that the remote mode can bring its own.
#include <string>
#include <vector>

#include "client/core/context.hpp"
#include "client/documents/document_store.hpp"

namespace nimbora::documents {

class DocumentEventLog {
 public:
  virtual ~DocumentEventLog() = default;
  // Newest first; nothing for a document of another company.
  virtual std::vector<DocumentEvent> events(core::Context& ctx, const std::string& documentId) = 0;
};

class LocalDocumentEventLog final : public DocumentEventLog {
 public:
  explicit LocalDocumentEventLog(store::Store& store) : store_(store) {}
  std::vector<DocumentEvent> events(core::Context& ctx, const std::string& documentId) override;

 private:
  store::Store& store_;
};

}  // namespace nimbora::documents
