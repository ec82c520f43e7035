#pragma once
// Puts the auth service into nimbora-backend: /auth/v1/* and the server function touch_session.
#include "backend/auth/service.hpp"
#include "backend/service.hpp"

namespace nimbora::backend {

// `auth` must outlive `backend`'s serving.
void installAuth(Backend& backend, const auth::AuthService& auth);

// A Transact on the backend's pool, outside any user's transaction (the auth tables are the
// backend's own, under no tenant policy).
auth::Transact authTransact(Backend& backend);

}  // namespace nimbora::backend
