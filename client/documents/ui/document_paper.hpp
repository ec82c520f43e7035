#pragma once
// The printed page of a document as the document page shows it, at its width: 302 px for the
// till-slip layout, 794 px otherwise.
#include <vector>

#include "client/documents/document.hpp"
#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::documents::ui {

web::html::Node documentPaper(shell::RequestContext& ctx, const documents::Document& doc,
                              const std::vector<documents::Document>& related);

}  // namespace nimbora::documents::ui
