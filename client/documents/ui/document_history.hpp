#pragma once
// The logged events of a document as the document page's history lists them.
#include <string>
#include <vector>

#include "client/shell/request_context.hpp"

namespace nimbora::documents::ui {

struct HistoryEntry {
  std::string label;  // "Impresso (2.ª via)"
  std::string at;
  std::string by;
};
// Empty while no event log is registered.
std::vector<HistoryEntry> documentHistory(shell::RequestContext& ctx, const std::string& documentId);


}  // namespace nimbora::documents::ui
