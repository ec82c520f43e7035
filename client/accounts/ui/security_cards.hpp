#pragma once
// The cards of the settings screen's "Segurança" section: two-factor authentication for the
// signed-in user and the session rules with "Terminar sessão em todos os dispositivos". Their
// actions are this area's routes (/conta/2fa/…, /conta/terminar-todas).
#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::accounts::ui {

web::html::Node twoFactorCard(shell::RequestContext& ctx, const std::string& error = {});
web::html::Node sessionsCard(shell::RequestContext& ctx);

}  // namespace nimbora::accounts::ui
