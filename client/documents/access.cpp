/*
 * Resolves who acts from the request context: the session's user plus the session's chosen
 * company, refused unless the user belongs to that company; requireActor adds a role permission
 * check on top.
 */
#include "client/documents/access.hpp"

#include <algorithm>

#include "client/core/app_error.hpp"
#include "client/core/permissions.hpp"

namespace nimbora::documents {

Actor currentActor(const core::Context& ctx) {
  const auto& session = ctx.session();
  if (!session) throw core::AppError("A sessão terminou. Entre de novo.", core::codes::forbidden);
  Actor actor{ctx.requireCompany(), &session->user};
  const auto& ids = session->user.tenantIds;
  // Membership is a linear search of the user's tenant ids; an empty list refuses every company.
  if (std::find(ids.begin(), ids.end(), actor.tenantId) == ids.end()) {
    throw core::AppError("Não tem permissão para esta operação.", core::codes::forbidden);
  }
  return actor;
}

Actor requireActor(const core::Context& ctx, std::string_view permission) {
  Actor actor = currentActor(ctx);
  // The role is checked only after membership passed, so a foreign company is always refused
  // first.
  core::requirePermission(actor.user->role, permission);
  return actor;
}

}  // namespace nimbora::documents
