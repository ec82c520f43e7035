#pragma once
// How the document screens plug into the application (client/app/features.cpp).
#include "client/shell/feature.hpp"

namespace nimbora::invoicing {
void install(FeatureSetup& setup);
void registerRoutes(AppRouter& router);

// Each screen group registers its own routes.
void registerEditorRoutes(AppRouter& router);    // /documentos/novo, /documentos/:id/editar
void registerDocumentRoutes(AppRouter& router);  // /documentos, /documentos/:id, /documentos/recibo
}  // namespace nimbora::invoicing
