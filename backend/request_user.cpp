/*
 * Decides who is calling from a request's `apikey` and `Authorization` headers. The apikey must
 * equal the publishable key. No Authorization header, or a bearer token equal to that key, gives
 * an anonymous user. Any other token must verify as an access token, and its claims then fill an
 * authenticated user. Every refusal is a 401 with code PGRST301.
 */
#include "backend/request_user.hpp"

#include <openssl/crypto.h>

#include "backend/api_error.hpp"
#include "backend/auth/jwt.hpp"

namespace nimbora::backend {

namespace {

bool sameSecret(const std::string& a, const std::string& b) {
  // The lengths are compared first; CRYPTO_memcmp then takes the same time wherever the bytes
  // differ.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

ApiError unauthorized(const std::string& message) { return ApiError(401, "PGRST301", message); }

}  // namespace

RequestUser requestUser(const web::Request& request, const Config& config, std::chrono::system_clock::time_point now) {
  const std::string apikey = request.header("apikey");
  if (apikey.empty()) throw unauthorized("Falta a chave do projeto (apikey).");
  if (!sameSecret(apikey, config.publishableKey)) throw unauthorized("Chave do projeto inválida.");

  const std::string authorization = request.header("Authorization");
  if (authorization.empty()) return {};
  constexpr std::string_view bearer = "Bearer ";
  // The prefix is case-sensitive and must be followed by at least one character.
  if (authorization.size() <= bearer.size() || authorization.compare(0, bearer.size(), bearer) != 0) {
    throw unauthorized("Autorização inválida: esperava \"Bearer <token>\".");
  }
  const std::string token = authorization.substr(bearer.size());
  if (sameSecret(token, config.publishableKey)) return {};

  // The token check takes whole seconds since the epoch.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  const auth::VerifiedToken verified = auth::verifyAccessToken(token, config.jwtSecret, seconds);
  if (verified.status == auth::TokenStatus::expired) throw unauthorized("JWT expirado.");
  if (verified.status != auth::TokenStatus::valid) throw unauthorized("JWT inválido.");
  const auth::AccessClaims& c = verified.claims;
  // A sub longer than 200 characters is refused.
  if (c.sub.size() > 200) throw unauthorized("JWT sem utilizador (sub).");
  RequestUser user;
  user.userId = c.sub;
  user.role = "authenticated";
  user.claims = {{"sub", c.sub}, {"session_id", c.sessionId}, {"aal", c.aal}, {"email", c.email}, {"exp", c.exp}};
  return user;
}

}  // namespace nimbora::backend
