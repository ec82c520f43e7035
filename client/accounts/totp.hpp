#pragma once
// Time-based one-time passwords (RFC 6238): HMAC-SHA-1, 6 digits, 30-second steps, secrets in
// base32 (RFC 4648 alphabet, no padding). Pure code: the caller passes the time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/clock.hpp"

namespace nimbora::accounts {

inline constexpr const char* kTotpIssuer = "Nimbora+";

// 5 bits per character, most significant first, no padding.
std::string base32Encode(const std::vector<unsigned char>& bytes);
// White space and "=" removed, upper-cased; throws AppError "Segredo inválido" on any other
// character. Incomplete trailing bits are dropped.
std::vector<unsigned char> base32Decode(std::string_view text);

// 20 random bytes in base32 (32 characters).
std::string newTotpSecret();

// The 6-digit code of step counter `counter`.
std::string totpCode(const std::vector<unsigned char>& key, std::uint64_t counter);
// floor(now / 30 s).
std::uint64_t totpCounter(core::TimePoint now);
// White space removed, exactly 6 digits, matching the step before, the current one or the next.
bool verifyTotp(std::string_view secret, std::string_view code, core::TimePoint now);

// "otpauth://totp/Nimbora%2B:ana%40x.ao?secret=…&issuer=Nimbora%2B&algorithm=SHA1&digits=6&period=30"
std::string otpauthUri(std::string_view account, std::string_view secret, std::string_view issuer = kTotpIssuer);
// The secret in groups of four characters separated by spaces.
std::string groupSecret(std::string_view secret);
// JavaScript's encodeURIComponent.
std::string encodeUriComponent(std::string_view text);

}  // namespace nimbora::accounts
