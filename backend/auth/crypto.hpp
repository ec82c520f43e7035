#pragma once
// The auth service's cryptography, all of it from libsodium: Argon2id password hashes, random
// opaque tokens and the digests they are stored under, base64url.
#include <cstddef>
#include <string>
#include <string_view>

namespace nimbora::backend::auth {

// Argon2id in libsodium's self-describing text form (algorithm, cost and salt included), so
// the cost can be raised later without breaking stored hashes.
std::string hashPassword(std::string_view password);
// Constant-time; false for a malformed hash too.
bool verifyPassword(std::string_view storedHash, std::string_view password);
// True when the hash was made with a lower cost than today's.
bool passwordNeedsRehash(std::string_view storedHash);

// `bytes` random bytes as base64url without padding.
std::string randomToken(std::size_t bytes = 32);
// SHA-256 of a token as lower-case hex: what the database keeps instead of the token.
std::string tokenDigest(std::string_view token);

std::string base64UrlEncode(std::string_view bytes);
// Empty optional-like: returns false on malformed input.
bool base64UrlDecode(std::string_view text, std::string& out);

// sodium_memcmp over equal lengths; different lengths are unequal.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace nimbora::backend::auth
