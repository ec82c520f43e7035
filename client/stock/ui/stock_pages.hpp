#pragma once
// The inventory screen ("Stock"): summary, stock per product, movements, the adjustment dialog.
#include "client/shell/request_context.hpp"
#include "client/web/http.hpp"

namespace nimbora::stock::ui {

web::Response inventoryPage(shell::RequestContext& ctx);
web::Response adjustPost(shell::RequestContext& ctx);
web::Response inventoryFile(shell::RequestContext& ctx);
// "Dar entrada" from the document editor: the dialog for a product short of stock, and the
// entry it books (answered with the event the editor recomputes on).
web::Response entryDialogPage(shell::RequestContext& ctx);
web::Response entryPost(shell::RequestContext& ctx);

}  // namespace nimbora::stock::ui
