#include "client/invoicing/install.hpp"

#include "client/invoicing/document_history.hpp"

namespace nimbora::invoicing {

void install(FeatureSetup& setup) { installDocumentViews(setup); }

// The editor's routes first: "/documentos/novo" must not be read as a document id.
void registerRoutes(AppRouter& router) {
  registerEditorRoutes(router);
  registerDocumentRoutes(router);
}

}  // namespace nimbora::invoicing
