/*
 * Signs and verifies compact HS256 JWTs. Signing joins a fixed header part and the base64url JSON
 * payload with a dot, then appends the base64url HMAC-SHA-256 of that text under the secret.
 * Verifying checks the token's size and shape, decodes its three parts, requires the HS256 header,
 * compares the signature in constant time, reads the required claims and only then tests expiry,
 * so a token is reported expired only when it is otherwise valid.
 */
#include "backend/auth/jwt.hpp"

#include <sodium.h>

#include <nlohmann/json.hpp>

#include "backend/auth/crypto.hpp"

namespace nimbora::backend::auth {

namespace {

using nlohmann::json;

std::string hmacSha256(std::string_view key, std::string_view message) {
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_final(&state, mac);
  // The raw 32-byte MAC, still binary; callers encode or compare it.
  return std::string(reinterpret_cast<const char*>(mac), sizeof mac);
}

const std::string& headerPart() {
  // Built once; every token starts with the same header part.
  static const std::string part = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
  return part;
}

bool readString(const json& payload, const char* key, std::string& out) {
  const auto it = payload.find(key);
  if (it == payload.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  // An empty string counts as missing, so a required claim cannot be blank.
  return !out.empty();
}

bool readSeconds(const json& payload, const char* key, long long& out) {
  const auto it = payload.find(key);
  // Only JSON integers are read; a float or a numeric string is refused.
  if (it == payload.end() || !it->is_number_integer()) return false;
  out = it->get<long long>();
  return true;
}

}  // namespace

std::string signAccessToken(const AccessClaims& claims, std::string_view secret) {
  const json payload = {
      {"sub", claims.sub},
      {"session_id", claims.sessionId},
      {"email", claims.email},
      {"aal", claims.aal},
      {"amr", json::array({json{{"method", claims.amr}, {"timestamp", claims.iat}}})},
      {"role", "authenticated"},
      {"aud", "authenticated"},
      {"iat", claims.iat},
      {"exp", claims.exp},
  };
  return signClaims(payload, secret);
}

std::string signClaims(const nlohmann::json& claims, std::string_view secret) {
  // The signature covers exactly the bytes of this dump, which is what verification recomputes
  // over.
  std::string signingInput = headerPart() + "." + base64UrlEncode(claims.dump());
  const std::string signature = base64UrlEncode(hmacSha256(secret, signingInput));
  return signingInput + "." + signature;
}

VerifiedToken verifyAccessToken(std::string_view token, std::string_view secret, long long nowSeconds) {
  VerifiedToken result;
  // An empty secret refuses every token, and the size cap bounds the decoding work.
  if (secret.empty() || token.size() > 8192) return result;
  const auto firstDot = token.find('.');
  if (firstDot == std::string_view::npos) return result;
  const auto secondDot = token.find('.', firstDot + 1);
  // Exactly two dots: fewer or more refuse the token.
  if (secondDot == std::string_view::npos || token.find('.', secondDot + 1) != std::string_view::npos) return result;

  std::string headerText, payloadText, signature;
  if (!base64UrlDecode(token.substr(0, firstDot), headerText) ||
      !base64UrlDecode(token.substr(firstDot + 1, secondDot - firstDot - 1), payloadText) ||
      !base64UrlDecode(token.substr(secondDot + 1), signature)) {
    return result;
  }
  // Parsing without exceptions yields a discarded value on bad JSON, which fails the is_object
  // test.
  const json header = json::parse(headerText, nullptr, false);
  // alg must be exactly "HS256"; a missing alg reads as null and fails too.
  if (!header.is_object() || header.value("alg", json()) != "HS256") return result;
  if (header.contains("typ") && header["typ"] != "JWT") return result;
  // The MAC is recomputed over the token's own text up to the second dot, so the bytes checked are
  // the bytes received, not a re-encoding.
  if (!constantTimeEquals(signature, hmacSha256(secret, token.substr(0, secondDot)))) return result;

  const json payload = json::parse(payloadText, nullptr, false);
  if (!payload.is_object()) return result;
  AccessClaims claims;
  if (!readString(payload, "sub", claims.sub) || !readString(payload, "session_id", claims.sessionId) ||
      !readString(payload, "aal", claims.aal) || !readSeconds(payload, "iat", claims.iat) ||
      !readSeconds(payload, "exp", claims.exp)) {
    return result;
  }
  // Any other assurance level makes the token invalid, not expired.
  if (claims.aal != "aal1" && claims.aal != "aal2") return result;
  // Only user tokens exist here; a token naming another role was not made by this service.
  if (payload.contains("role") && payload["role"] != "authenticated") return result;
  // email is optional; a missing or non-string value leaves it empty.
  if (payload.contains("email") && payload["email"].is_string()) claims.email = payload["email"].get<std::string>();
  const json& amr = payload.value("amr", json::array());
  // Only the first amr entry's method is read; without one the claim keeps its default of
  // "password".
  if (amr.is_array() && !amr.empty() && amr[0].is_object()) claims.amr = amr[0].value("method", claims.amr);
  // Expiry is inclusive: exp 1000 with now 1000 is already expired.
  if (nowSeconds >= claims.exp) {
    result.status = TokenStatus::expired;
    return result;
  }
  result.status = TokenStatus::valid;
  result.claims = std::move(claims);
  return result;
}

}  // namespace nimbora::backend::auth
