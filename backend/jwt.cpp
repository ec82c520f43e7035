/*
 * Signs and verifies HS256 JSON Web Tokens. sign encodes a fixed header and the claims in unpadded
 * base64url and appends the HMAC-SHA-256 of "header.payload". verify splits a token at its two
 * dots and decodes all three parts. It then compares the HMAC of the received header and payload
 * text in constant time, and only then parses the JSON.
 */
#include "backend/jwt.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace nimbora::backend::jwt {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string hmacSha256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), out, &length)) {
    // An empty result makes verify refuse the token instead of comparing against nothing.
    return {};
  }
  return std::string(reinterpret_cast<const char*>(out), length);
}

}  // namespace

std::string base64UrlEncode(std::string_view bytes) {
  std::string out;
  // No padding is written: 3 bytes give 4 characters, 2 give 3 and 1 gives 2; the reservation is
  // the padded length, an upper bound.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  if (size_t rest = bytes.size() - i; rest > 0) {
    unsigned v = at(i) << 16;
    if (rest == 2) v |= at(i + 1) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    if (rest == 2) out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
  // A length of 4k+1 cannot come from whole bytes, since a single leftover character holds only 6
  // bits.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  unsigned v = 0;
  int bits = 0;
  for (char c : text) {
    auto pos = kAlphabet.find(c);
    if (pos == std::string_view::npos) return std::nullopt;
    // Only the low bits of v are ever read, so older bits shifted out at the top do no harm.
    v = (v << 6) | static_cast<unsigned>(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xff);
    }
  }
  // Leftover bits must be zero, so that each token has exactly one spelling.
  if (bits > 0 && (v & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::string sign(const nlohmann::json& claims, std::string_view secret) {
  std::string head = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
  std::string body = base64UrlEncode(claims.dump());
  std::string input = head + "." + body;
  return input + "." + base64UrlEncode(hmacSha256(secret, input));
}

std::optional<nlohmann::json> verify(std::string_view token, std::string_view secret) {
  if (token.size() > 8192) return std::nullopt;
  auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  auto second = token.find('.', first + 1);
  // Exactly two dots are allowed: a token with one dot, or with a fourth part, is refused.
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) return std::nullopt;
  auto header = base64UrlDecode(token.substr(0, first));
  auto payload = base64UrlDecode(token.substr(first + 1, second - first - 1));
  auto signature = base64UrlDecode(token.substr(second + 1));
  if (!header || !payload || !signature) return std::nullopt;
  // The signature first: nothing of an unsigned token is parsed beyond its base64.
  std::string expected = hmacSha256(secret, token.substr(0, second));
  if (expected.empty() || signature->size() != expected.size() ||
      CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    return std::nullopt;
  }
  auto h = nlohmann::json::parse(*header, nullptr, false);
  // Parsing without exceptions yields a discarded value for bad JSON, which is not an object and
  // is therefore refused.
  if (!h.is_object() || !h.contains("alg") || h["alg"] != "HS256") return std::nullopt;
  auto claims = nlohmann::json::parse(*payload, nullptr, false);
  if (!claims.is_object()) return std::nullopt;
  return claims;
}

}  // namespace nimbora::backend::jwt
