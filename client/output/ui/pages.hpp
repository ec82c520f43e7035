#pragma once
// The handlers of the printed document's own routes.
#include "client/shell/request_context.hpp"

namespace nimbora::output::ui {

// "/documentos/:id/papel": one document's page alone, to look at and to print.
web::Response paperPage(shell::RequestContext& ctx);
// "/documentos/:id/pdf": the document's PDF, as a file to save.
web::Response pdfDownload(shell::RequestContext& ctx);
// "/documentos/:id/jsonld": the document as schema.org JSON-LD, as a file to save.
web::Response jsonLdDownload(shell::RequestContext& ctx);
// "/templates/amostra": the sample document of the template previews.
web::Response samplePage(shell::RequestContext& ctx);

}  // namespace nimbora::output::ui
