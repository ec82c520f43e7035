#pragma once
// Who is calling: the `apikey` header must hold the publishable key, and `Authorization:
// Bearer <token>` holds either the publishable key again (an anonymous caller) or a user's
// access token, an HS256 JWT signed with the JWT secret, with `sub` (the user id) and `exp`.
//
// One function, so the sign-in service can replace how tokens are checked without touching
// the routes.
#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/config.hpp"
#include "client/web/http.hpp"

namespace nimbora::backend {

struct RequestUser {
  std::optional<std::string> userId;  // nullopt: anonymous (publishable key only)
  std::string role = "anon";          // "anon" or "authenticated"
  nlohmann::json claims;              // the verified token's claims (empty when anonymous)
};

// Throws ApiError 401 "PGRST301" for a missing or wrong key, or a malformed, forged or expired
// token.
RequestUser requestUser(const web::Request& request, const Config& config, std::chrono::system_clock::time_point now);

}  // namespace nimbora::backend
