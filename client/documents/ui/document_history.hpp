#pragma once
// The logged events of a document as the document page's history lists them.
#include <string>
#include <vector>

#include "client/documents/document_store.hpp"
#include "client/shell/request_context.hpp"

namespace nimbora::documents::ui {

struct HistoryEntry {
  std::string label;  // "Impresso (2.ª via)"
  std::string at;
  std::string by;
};
// The history text of one event.
std::string historyLabel(const documents::DocumentEvent& event);
// Empty while no link service is registered.
std::vector<HistoryEntry> documentHistory(shell::RequestContext& ctx, const std::string& documentId);

}  // namespace nimbora::documents::ui
