/*
 * Wires the documents area into the shell. It adds the series settings section and the documents
 * search source to the registries, then maps every editor, hub, receipt, document-page and
 * share-link path to its handler from pages.hpp, each wrapped in guarded with an invoicing screen.
 * Only the two public /f/ routes are left unguarded.
 */
#include "client/documents/ui/routes.hpp"

#include "client/core/permissions.hpp"
#include "client/documents/ui/pages.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::documents::ui {

void install(shell::FeatureSetup& setup) {
  setup.registries.settingsSections.add(seriesSettingsSection());
  setup.registries.searchSources.push_back(documentSearch());

  using shell::guarded;
  // view carries no permission, and create carries documentsCreate. Only the editor's round trips
  // use create; the receipt and document actions use view, and receiptPage checks documentsCreate
  // itself.
  const shell::Screen view{core::module::invoicing, ""};
  const shell::Screen create{core::module::invoicing, core::perm::documentsCreate};
  auto& router = setup.router;
  // The fixed paths before "/documentos/:id": "/documentos/novo" is not a document id.
  router.get("/documentos/novo", guarded(view, editorNew));
  router.get("/documentos/:id/editar", guarded(view, editorDraft));
  router.post("/documentos/editor/previa", guarded(create, editorRefresh));
  router.get("/documentos/editor/clientes", guarded(create, editorCustomers));
  router.get("/documentos/editor/artigos", guarded(create, editorItems));
  router.get("/documentos/editor/cambio", guarded(create, editorExchangeRate));
  router.post("/documentos/editor/guardar", guarded(create, editorSave));
  router.post("/documentos/editor/emitir", guarded(create, editorIssue));

  router.get("/documentos", guarded(view, hubPage));
  router.post("/documentos/exportar", guarded(view, hubExportCsv));
  router.post("/documentos/comunicar", guarded(view, hubCommunicate));
  // The receipt paths also come before "/documentos/:id", for the same reason as
  // "/documentos/novo".
  router.get("/documentos/recibo", guarded(view, receiptPage));
  router.get("/documentos/recibo/resumo", guarded(view, receiptSummary));
  router.post("/documentos/recibo", guarded(view, receiptSubmit));
  router.get("/documentos/:id", guarded(view, documentPage));
  router.get("/documentos/:id/historico", guarded(view, documentHistoryFragment));
  router.post("/documentos/:id/impresso", guarded(view, documentMarkPrinted));
  router.post("/documentos/:id/eliminar", guarded(view, documentDeleteDraft));
  router.post("/documentos/:id/anular", guarded(view, documentVoid));
  router.get("/documentos/:id/recibo/previsao", guarded(view, documentPaymentPreview));
  router.post("/documentos/:id/recibo", guarded(view, documentRegisterPayment));
  router.get("/documentos/:id/enviar", guarded(view, sendDialog));
  router.post("/documentos/:id/enviar/whatsapp", guarded(view, sendWhatsApp));
  router.post("/documentos/:id/enviar/email", guarded(view, sendEmail));
  router.post("/documentos/:id/link", guarded(view, shareLinkCreate));
  router.post("/documentos/:id/link/desativar", guarded(view, shareLinkRevoke));

  // The shared document's public page: no guard, no session needed.
  router.get("/f/:token", publicDocumentPage);
  // Both public routes take the raw token, and public_page.cpp answers 404 for any token it can't
  // open.
  router.get("/f/:token/pdf", publicDocumentPdf);
}

}  // namespace nimbora::documents::ui
