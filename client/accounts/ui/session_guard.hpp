#pragma once
#include <optional>

#include "client/shell/request_context.hpp"

namespace nimbora::accounts::ui {

// The server's check, run before every route: ends a session past its limits (to
// "/login?motivo=…", except on the public sign-in pages, which go on signed out) and records
// activity otherwise.
std::optional<web::Response> enforceSession(shell::RequestContext& ctx);

}  // namespace nimbora::accounts::ui
