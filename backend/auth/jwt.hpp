#pragma once
// Access tokens: short-lived JWTs signed with HMAC-SHA-256 under the backend's secret. Only
// "HS256" is accepted, whatever a token's header claims, so "none" and algorithm swaps fail.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace nimbora::backend::auth {

struct AccessClaims {
  std::string sub;        // user id
  std::string sessionId;  // auth.sessions.id
  std::string email;
  std::string aal = "aal1";  // "aal2" once a second factor was verified in the session
  std::string amr = "password";  // how the session was last raised: "password", "totp", "otp", "recovery"
  long long iat = 0;
  long long exp = 0;
};

std::string signAccessToken(const AccessClaims& claims, std::string_view secret);
// Any claims under the same header and signature (tests forge tokens with claims left out).
std::string signClaims(const nlohmann::json& claims, std::string_view secret);

enum class TokenStatus { valid, expired, invalid };

struct VerifiedToken {
  TokenStatus status = TokenStatus::invalid;
  AccessClaims claims;  // filled when valid
};

// `nowSeconds` is Unix time; a token is expired from its `exp` second on.
VerifiedToken verifyAccessToken(std::string_view token, std::string_view secret, long long nowSeconds);

}  // namespace nimbora::backend::auth
