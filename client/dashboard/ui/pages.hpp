#pragma once
// The dashboard's handlers; routes.cpp names them.
#include "client/shell/registries.hpp"

namespace nimbora::dashboard::ui {

// dashboard_page.cpp
web::Response dashboardPage(shell::RequestContext& ctx);
// The "Atenção" section, loaded after the page (empty when there is nothing to say).
web::Response attentionFragment(shell::RequestContext& ctx);
// The twelve months' panel as chart or table ("Ver tabela" / "Ver gráfico").
web::Response salesFragment(shell::RequestContext& ctx);

}  // namespace nimbora::dashboard::ui
