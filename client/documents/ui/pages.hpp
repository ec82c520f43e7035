#pragma once
// The handlers of the document screens, by the file that holds them, and what the area adds to
// the App's registries; routes.cpp names them.
#include <memory>

#include "client/shell/registries.hpp"

namespace nimbora::documents::ui {

// editor_handlers.cpp: "/documentos/novo", "/documentos/:id/editar" and the editor's round trips.
web::Response editorNew(shell::RequestContext& ctx);
web::Response editorDraft(shell::RequestContext& ctx);
web::Response editorRefresh(shell::RequestContext& ctx);
web::Response editorCustomers(shell::RequestContext& ctx);
web::Response editorItems(shell::RequestContext& ctx);
web::Response editorExchangeRate(shell::RequestContext& ctx);
web::Response editorSave(shell::RequestContext& ctx);
web::Response editorIssue(shell::RequestContext& ctx);

// hub_page.cpp: "/documentos".
web::Response hubPage(shell::RequestContext& ctx);
web::Response hubExportCsv(shell::RequestContext& ctx);
web::Response hubCommunicate(shell::RequestContext& ctx);

// document_page.cpp: "/documentos/:id" and its actions.
web::Response documentPage(shell::RequestContext& ctx);
web::Response documentHistoryFragment(shell::RequestContext& ctx);
web::Response documentMarkPrinted(shell::RequestContext& ctx);
web::Response documentDeleteDraft(shell::RequestContext& ctx);
web::Response documentVoid(shell::RequestContext& ctx);
web::Response documentPaymentPreview(shell::RequestContext& ctx);
web::Response documentRegisterPayment(shell::RequestContext& ctx);

// send_dialog.cpp: the send dialog of the document page and the share link's actions.
web::Response sendDialog(shell::RequestContext& ctx);
web::Response sendWhatsApp(shell::RequestContext& ctx);
web::Response sendEmail(shell::RequestContext& ctx);
web::Response shareLinkCreate(shell::RequestContext& ctx);
web::Response shareLinkRevoke(shell::RequestContext& ctx);

// public_page.cpp: "/f/:token" and "/f/:token/pdf", without an account.
web::Response publicDocumentPage(shell::RequestContext& ctx);
// The address a customer opens a share link at (send_dialog.cpp).
std::string linkAddress(const shell::RequestContext& ctx, const std::string& token);
web::Response publicDocumentPdf(shell::RequestContext& ctx);

// receipt_page.cpp: "/documentos/recibo".
web::Response receiptPage(shell::RequestContext& ctx);
web::Response receiptSummary(shell::RequestContext& ctx);
web::Response receiptSubmit(shell::RequestContext& ctx);

// series_settings.cpp: the settings section "Séries e documentos" (path "documentos").
shell::Section seriesSettingsSection();

// search_source.cpp: "Documentos" in the palette's global search.
std::shared_ptr<const shell::SearchSource> documentSearch();

}  // namespace nimbora::documents::ui
