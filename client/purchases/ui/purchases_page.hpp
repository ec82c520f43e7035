#pragma once
// The purchases screen ("Compras"): the filtered list, the "Nova compra" panel and a purchase's panel.
#include "client/shell/request_context.hpp"
#include "client/web/http.hpp"

namespace nimbora::purchases::ui {

web::Response purchasesPage(shell::RequestContext& ctx);
// Registers the posted purchase, or gives the panel's form back with one more line or the refusal.
web::Response registerPost(shell::RequestContext& ctx);
// The open purchase's payment and voiding: back to the list, or the panel with the refusal.
web::Response payPost(shell::RequestContext& ctx);
web::Response voidPost(shell::RequestContext& ctx);
// "Ler da AGT": the section again with why it cannot read (no connection to AGT here).
web::Response receivedSyncPost(shell::RequestContext& ctx);
// The foreign-services file of a period, or the reason there is none.
web::Response foreignServicesFile(shell::RequestContext& ctx);

}  // namespace nimbora::purchases::ui
