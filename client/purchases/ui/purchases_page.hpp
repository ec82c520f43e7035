#pragma once
// The purchases screen ("Compras"): the filtered list and the "Nova compra" panel.
#include "client/shell/request_context.hpp"
#include "client/web/http.hpp"

namespace nimbora::purchases::ui {

web::Response purchasesPage(shell::RequestContext& ctx);
// Registers the posted purchase, or gives the panel's form back with one more line or the refusal.
web::Response registerPost(shell::RequestContext& ctx);

}  // namespace nimbora::purchases::ui
