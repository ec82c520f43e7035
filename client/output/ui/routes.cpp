/*
 * Registers the four printed-document routes as GET handlers, each wrapped by shell::guarded with
 * the same invoicing screen, so one permission check covers the page, PDF, JSON-LD and sample.
 */
#include "client/output/ui/routes.hpp"

#include "client/core/permissions.hpp"
#include "client/output/ui/pages.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::output::ui {

void install(shell::FeatureSetup& setup) {
  auto& router = setup.router;
  const shell::Screen view{core::module::invoicing, ""};
  router.get("/documentos/:id/papel", shell::guarded(view, paperPage));
  router.get("/documentos/:id/pdf", shell::guarded(view, pdfDownload));
  router.get("/documentos/:id/jsonld", shell::guarded(view, jsonLdDownload));
  router.get("/templates/amostra", shell::guarded(view, samplePage));
}

}  // namespace nimbora::output::ui
