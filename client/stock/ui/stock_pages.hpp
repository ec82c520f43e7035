#pragma once
// The inventory screen ("Stock"): summary, stock per product, movements, the adjustment dialog.
#include "client/shell/request_context.hpp"
#include "client/web/http.hpp"

namespace nimbora::stock::ui {

web::Response inventoryPage(shell::RequestContext& ctx);
web::Response adjustPost(shell::RequestContext& ctx);
web::Response inventoryFile(shell::RequestContext& ctx);

}  // namespace nimbora::stock::ui
