/*
 * Wires the auth service into the backend's router and its server functions, and gives the service
 * transactions on the backend's pool that carry no user.
 */
#include "backend/auth_routes.hpp"

namespace nimbora::backend {

void installAuth(Backend& backend, const auth::AuthService& auth) {
  for (const char* method : {"GET", "POST", "PUT", "DELETE"}) {
    // Open here: no access rule of the backend applies before the service answers, and the lambda
    // holds auth by reference.
    backend.addRoute(method, "/auth/v1/*", Access::open,
                     [&auth](RouteContext& ctx) { return auth.handle(ctx.request); });
  }
  // Records activity for the caller's session and answers the session policy.
  backend.functions().add("touch_session", [&auth](RpcCall& call) -> nlohmann::json {
    const auto& claims = call.user.claims;
    // A caller whose claims are not an object, or lack session_id, passes an empty id.
    const std::string sessionId = claims.is_object() ? claims.value("session_id", "") : "";
    const auth::SessionPolicyAnswer a = auth.touchSession(call.tx.sql, sessionId);
    return {{"idleMinutes", a.idleMinutes}, {"maxHours", a.maxHours}, {"expired", a.expired}};
  });
}

auth::Transact authTransact(Backend& backend) {
  return [&backend](const std::function<void(soci::session&)>& f) {
    // nullopt user: request.user_id is set to the empty string for these transactions.
    backend.pool().transaction(std::nullopt, [&](Transaction& tx) { f(tx.sql); });
  };
}

}  // namespace nimbora::backend
