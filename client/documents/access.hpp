#pragma once
// Who acts: the signed-in user and the company chosen in the session, which the user must belong
// to. Every service operation starts here, so ids edited in a request never reach another
// company's rows.
#include <string>
#include <string_view>

#include "client/core/context.hpp"
#include "client/core/session.hpp"

namespace nimbora::documents {

struct Actor {
  std::string tenantId;
  const core::User* user = nullptr;
};

// The session's user and company; AppError when there is no session, no company, or the user
// does not belong to it.
Actor currentActor(const core::Context& ctx);
// Same, and the user's role must hold `permission` (AppError forbidden).
Actor requireActor(const core::Context& ctx, std::string_view permission);

}  // namespace nimbora::documents
