/*
 * Maps the document hub, receipt and single-document URLs to their handlers from document_ui.hpp,
 * each wrapped by guarded with the same invoicing screen, so every route is checked against that
 * one permission before its handler runs.
 */
#include "client/invoicing/document_ui.hpp"
#include "client/invoicing/install.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::invoicing {

void registerDocumentRoutes(AppRouter& router) {
  using shell::guarded;
  const shell::Screen view{"invoicing", ""};
  // The fixed paths before "/documentos/:id".
  router.get("/documentos", guarded(view, hubPage));
  router.post("/documentos/exportar", guarded(view, hubExportCsv));
  router.post("/documentos/comunicar", guarded(view, hubCommunicate));
  router.get("/documentos/recibo", guarded(view, receiptPage));
  router.get("/documentos/recibo/resumo", guarded(view, receiptSummary));
  router.post("/documentos/recibo", guarded(view, receiptSubmit));
  // A GET to /documentos/recibo matches the fixed path registered above first; moving this line
  // higher would hand "recibo" to documentPage as an id.
  router.get("/documentos/:id", guarded(view, documentPage));
  router.get("/documentos/:id/historico", guarded(view, documentHistoryFragment));
  router.post("/documentos/:id/impresso", guarded(view, documentMarkPrinted));
  router.post("/documentos/:id/eliminar", guarded(view, documentDeleteDraft));
  router.post("/documentos/:id/anular", guarded(view, documentVoid));
  router.get("/documentos/:id/recibo/previsao", guarded(view, documentPaymentPreview));
  router.post("/documentos/:id/recibo", guarded(view, documentRegisterPayment));
}

}  // namespace nimbora::invoicing
