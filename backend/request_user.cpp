#include "backend/request_user.hpp"

#include <openssl/crypto.h>

#include "backend/api_error.hpp"
#include "backend/jwt.hpp"

namespace nimbora::backend {

namespace {

bool sameSecret(const std::string& a, const std::string& b) {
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
  if (authorization.size() <= bearer.size() || authorization.compare(0, bearer.size(), bearer) != 0) {
    throw unauthorized("Autorização inválida: esperava \"Bearer <token>\".");
  }
  const std::string token = authorization.substr(bearer.size());
  if (sameSecret(token, config.publishableKey)) return {};

  auto claims = jwt::verify(token, config.jwtSecret);
  if (!claims) throw unauthorized("JWT inválido.");
  const auto& exp = (*claims)["exp"];
  if (!exp.is_number()) throw unauthorized("JWT sem validade (exp).");
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  if (exp.get<double>() <= static_cast<double>(seconds)) throw unauthorized("JWT expirado.");
  const auto& sub = (*claims)["sub"];
  if (!sub.is_string() || sub.get<std::string>().empty() || sub.get<std::string>().size() > 200) {
    throw unauthorized("JWT sem utilizador (sub).");
  }
  if (claims->contains("role") && (*claims)["role"] != "authenticated") throw unauthorized("JWT com papel desconhecido.");
  RequestUser user;
  user.userId = sub.get<std::string>();
  user.role = "authenticated";
  user.claims = std::move(*claims);
  return user;
}

}  // namespace nimbora::backend
