#pragma once
// HS256 JSON Web Tokens: OpenSSL's HMAC-SHA-256 over the base64url parts, claims in JSON.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace nimbora::backend::jwt {

std::string sign(const nlohmann::json& claims, std::string_view secret);

// The claims of a well-formed token whose header names HS256 and whose signature `secret`
// made; nullopt otherwise. Checking expiry and subject is the caller's.
std::optional<nlohmann::json> verify(std::string_view token, std::string_view secret);

std::string base64UrlEncode(std::string_view bytes);
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace nimbora::backend::jwt
