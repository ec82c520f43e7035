#pragma once
// Pieces of "Utilizadores e perfis" that only show with the backend's invitations, apart so that
// they can be checked without one.
#include <nlohmann/json.hpp>

#include "client/web/html.hpp"

namespace nimbora::settings::ui {

// "Convites pendentes" from the invitation service's list (id, name, email, role, expiresAt).
web::html::Node pendingInvitationsPanel(const nlohmann::json& list);

}  // namespace nimbora::settings::ui
